#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The cost of `veltrane info --measure`: its time on a record of 50,000,000
# points against `veltrane convert -t npy -o /dev/null` of the same file in
# the same run (the median of several runs each, the file in the page cache
# after the first), and its peak resident memory on 5,000,000 and on
# 50,000,000 points (/usr/bin/time -v), which must not grow with the
# record. The files come from wfmgen and live in a temporary directory
# beside the build, removed at the end.
#
#   bench/measure.sh [--build DIR] [--runs N]
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/release"
runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$(cd "$2" && pwd); shift ;;
        --runs) runs=$2; shift ;;
        *) echo "usage: bench/measure.sh [--build DIR] [--runs N]" >&2; exit 2 ;;
    esac
    shift
done
veltrane="$build/veltrane"
wfmgen="$build/wfmgen"
work=$(mktemp -d "$build/measure-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$wfmgen" short 50000000 "$work/large.wfm"
"$wfmgen" short 5000000 "$work/small.wfm"

# The median of the wall-clock seconds of runs runs of the command.
TIMEFORMAT=%3R
median_seconds() {
    local times=()
    for ((i = 0; i < runs; ++i)); do
        { time "$@" >/dev/null 2>&1; } 2>"$work/time"
        times+=("$(cat "$work/time")")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'
}

"$veltrane" info --measure "$work/large.wfm" >/dev/null  # into the page cache
measure=$(median_seconds "$veltrane" info --measure "$work/large.wfm")
npy=$(median_seconds "$veltrane" convert -q -t npy -o /dev/null "$work/large.wfm")
small=$(peak_kib "$veltrane" info --measure "$work/small.wfm")
large=$(peak_kib "$veltrane" info --measure "$work/large.wfm")

printf '| Command, 50,000,000 points | Seconds | Ratio to npy |\n|---|---:|---:|\n'
printf '| convert -t npy -o /dev/null | %7s | 1.00 |\n' "$npy"
printf '| info --measure              | %7s | %s |\n' "$measure" "$(awk -v a="$measure" -v b="$npy" 'BEGIN { printf "%.2f", a / b }')"
printf '\n| info --measure | Peak RSS KiB, 5,000,000 points | Peak RSS KiB, 50,000,000 points | Growth KiB |\n|---|---:|---:|---:|\n'
printf '| short form | %8s | %8s | %+d |\n' "$small" "$large" "$((large - small))"
