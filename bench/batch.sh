#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of a batch: a folder of captures (5,000 short-form binary
# waveform files of 2,500 points, made by wfmgen) converted to csv by
# `veltrane convert -r` into another folder, with -j 1 and with -j on the
# given number of cores, and, for comparison, by the classic command line
# (`veltrane -l` over the same files in one process). Each timing is the
# median of several runs; each run starts from an empty output folder, or
# with --force replaces the outputs of the run before (`convert -f`). The
# files live in a temporary directory beside the build and are removed at
# the end.
#
#   bench/batch.sh [--quick] [--build DIR] [--runs N] [--jobs N] [--files N] [--points N]
#                  [--force] [--cpus LIST] [--no-classic]
#
# DIR is a Release build directory with veltrane and wfmgen (default:
# build/release). --jobs is the -j of the parallel runs (default: every
# processor, `nproc`); the speed-up is only meaningful on an idle machine
# with --jobs at the number of cores. --cpus runs every conversion on those
# processors alone (taskset -c LIST: "8-11"), so that on a shared machine
# -j 1 and -j N are compared on the same free cores; --jobs then defaults
# to their number. --quick converts 500 files, for a fast check of the
# script itself; --no-classic leaves out the classic line's run.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/release"
runs=5
jobs=
files=5000
points=2500
force=
cpus=
classic_too=1
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) files=500 ;;
        --build) build=$(cd "$2" && pwd); shift ;;
        --runs) runs=$2; shift ;;
        --jobs) jobs=$2; shift ;;
        --files) files=$2; shift ;;
        --points) points=$2; shift ;;
        --force) force=-f ;;
        --cpus) cpus=$2; shift ;;
        --no-classic) classic_too= ;;
        *)
            echo "usage: bench/batch.sh [--quick] [--build DIR] [--runs N] [--jobs N] [--files N] [--points N]" \
                 "[--force] [--cpus LIST] [--no-classic]" >&2
            exit 2
            ;;
    esac
    shift
done
# The runs' processors: all, or those of --cpus.
pinned=()
if [ -n "$cpus" ]; then
    pinned=(taskset -c "$cpus")
fi
if [ -z "$jobs" ]; then
    jobs=$("${pinned[@]}" nproc)
fi

veltrane="$build/veltrane"
wfmgen="$build/wfmgen"
for tool in "$veltrane" "$wfmgen"; do
    if [ ! -x "$tool" ]; then
        echo "batch: $tool is missing; build first: cmake --workflow --preset release" >&2
        exit 1
    fi
done

work=$(mktemp -d "$build/batch-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in/a" "$work/in/b"
# Half the files in each of two folders, so that the walk has folders to
# enter and the outputs folders to make.
"$wfmgen" short "$points" "$work/capture.wfm"
for ((i = 0; i < files; i++)); do
    printf '%s/in/%s/c%05d.wfm\n' "$work" "$([ $((i % 2)) = 0 ] && echo a || echo b)" "$i"
done > "$work/names"
# One capture, written to every name by tee, 500 names at a time.
xargs -a "$work/names" -n 500 sh -c 'tee "$@" < "$0" > /dev/null' "$work/capture.wfm"

now() { date +%s%N; }

# Prints the median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the command line $runs times and prints the median in nanoseconds;
# the output folder is emptied before each run, or with --force filled
# once before the first.
timed() {
    if [ -n "$force" ]; then
        rm -rf "$work/out"
        "$@" > /dev/null
    fi
    for ((r = 0; r < runs; r++)); do
        if [ -z "$force" ]; then
            rm -rf "$work/out"
            find "$work/in" -name '*.csv' -delete
        fi
        start=$(now)
        "$@" $force > /dev/null
        end=$(now)
        echo $((end - start))
    done | median
}

classic() { xargs -a "$work/names" "${pinned[@]}" "$veltrane" -l 2> /dev/null; }

one=$(timed "${pinned[@]}" "$veltrane" convert -t csv -q -r "$work/in" -o "$work/out/" -j 1)
many=$(timed "${pinned[@]}" "$veltrane" convert -t csv -q -r "$work/in" -o "$work/out/" -j "$jobs")
old=0
if [ -n "$classic_too" ]; then
    old=$(force='' timed classic)
    csv_files=$(find "$work/in" -name '*.csv' | wc -l)
    [ "$csv_files" = "$files" ] || { echo "batch: the classic line wrote $csv_files of $files files" >&2; exit 1; }
fi

echo "machine: $(nproc) processors${cpus:+, runs on $cpus}; $files files of $points points;" \
     "${force:+outputs replaced (-f); }median of $runs runs"
awk -v one="$one" -v many="$many" -v old="$old" -v files="$files" -v jobs="$jobs" 'BEGIN {
    if (old > 0)
        printf "classic -l, one process    %8.3f s  %7.1f us a file\n", old / 1e9, old / files / 1e3
    printf "convert -t csv -j 1        %8.3f s  %7.1f us a file\n", one / 1e9, one / files / 1e3
    printf "convert -t csv -j %-3d      %8.3f s  %7.1f us a file\n", jobs, many / 1e9, many / files / 1e3
    printf "speed-up -j %d over -j 1: %.2f (%.2f x %d)\n", jobs, one / many, one / many / jobs, jobs
}'
