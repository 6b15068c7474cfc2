#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of a batch: a folder of captures (5,000 short-form binary
# waveform files of 2,500 points, made by wfmgen) converted to csv by
# `veltrane convert -r` into another folder, with -j 1 and with -j on the
# given number of cores, and, for comparison, by the classic command line
# (`veltrane -l` over the same files in one process). Each timing is the
# median of several runs; each run starts from an empty output folder.
# The files live in a temporary directory beside the build and are
# removed at the end.
#
#   bench/batch.sh [--quick] [--build DIR] [--runs N] [--jobs N] [--files N] [--points N]
#
# DIR is a Release build directory with veltrane and wfmgen (default:
# build/release). --jobs is the -j of the parallel runs (default: every
# processor, `nproc`); the speed-up is only meaningful on an idle machine
# with --jobs at the number of cores. --quick converts 500 files, for a
# fast check of the script itself.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/release"
runs=5
jobs=$(nproc)
files=5000
points=2500
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) files=500 ;;
        --build) build=$(cd "$2" && pwd); shift ;;
        --runs) runs=$2; shift ;;
        --jobs) jobs=$2; shift ;;
        --files) files=$2; shift ;;
        --points) points=$2; shift ;;
        *)
            echo "usage: bench/batch.sh [--quick] [--build DIR] [--runs N] [--jobs N] [--files N] [--points N]" >&2
            exit 2
            ;;
    esac
    shift
done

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
# the output folder is emptied before each run.
timed() {
    for ((r = 0; r < runs; r++)); do
        rm -rf "$work/out"
        find "$work/in" -name '*.csv' -delete
        start=$(now)
        "$@" > /dev/null
        end=$(now)
        echo $((end - start))
    done | median
}

classic() { xargs -a "$work/names" "$veltrane" -l 2> /dev/null; }

one=$(timed "$veltrane" convert -t csv -q -r "$work/in" -o "$work/out/" -j 1)
many=$(timed "$veltrane" convert -t csv -q -r "$work/in" -o "$work/out/" -j "$jobs")
old=$(timed classic)
csv_files=$(find "$work/in" -name '*.csv' | wc -l)
[ "$csv_files" = "$files" ] || { echo "batch: the classic line wrote $csv_files of $files files" >&2; exit 1; }

echo "machine: $(nproc) processors; $files files of $points points; median of $runs runs"
awk -v one="$one" -v many="$many" -v old="$old" -v files="$files" -v jobs="$jobs" 'BEGIN {
    printf "classic -l, one process    %8.3f s  %7.1f us a file\n", old / 1e9, old / files / 1e3
    printf "convert -t csv -j 1        %8.3f s  %7.1f us a file\n", one / 1e9, one / files / 1e3
    printf "convert -t csv -j %-3d      %8.3f s  %7.1f us a file\n", jobs, many / 1e9, many / files / 1e3
    printf "speed-up -j %d over -j 1: %.2f (goal 0.6 x %d = %.1f)\n", jobs, one / many, jobs, 0.6 * jobs
}'
