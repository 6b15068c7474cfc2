#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of the converter against two floors measured in the same run:
#   copy floor        cat INPUT > OUTPUT, on the same file system
#   formatting floor  bench/format_floor: the same numbers formatted with
#                     std::to_chars into a large buffer written with fwrite
# Binary outputs are compared with the copy floor, text outputs with the
# formatting floor. Each timing is the median of several runs; peak resident
# memory comes from /usr/bin/time. The generated files live in a temporary
# directory beside the build and are removed at the end.
#
#   bench/run.sh [--quick] [--build DIR] [--runs N]
#
# DIR is a Release build directory with veltrane, wfmgen and
# bench/format_floor built (default: build/release). --quick uses records a
# hundredth of the full size, for a fast check of the script itself.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/release"
quick=0
runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --build) build=$(cd "$2" && pwd); shift ;;
        --runs) runs=$2; shift ;;
        *) echo "usage: bench/run.sh [--quick] [--build DIR] [--runs N]" >&2; exit 2 ;;
    esac
    shift
done

veltrane="$build/veltrane"
wfmgen="$build/wfmgen"
floor="$build/bench/format_floor"
for tool in "$veltrane" "$wfmgen" "$floor"; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is missing; build first: cmake --workflow --preset release" >&2
        exit 1
    fi
done
timer=/usr/bin/time
if [ ! -x "$timer" ]; then
    echo "bench: /usr/bin/time is missing (apt-get install time)" >&2
    exit 1
fi

if [ "$quick" = 1 ]; then
    div=100
    [ "$runs" = 5 ] && runs=3
else
    div=1
fi
big_short=$((50000000 / div))
big_extended=$((100000000 / div))
big_isf8=$((100000000 / div))
big_isf16=$((50000000 / div))
text_points=$((5000000 / div))
small_points=1000

# The inputs take about 450 MB and the largest output about 200 MB.
tmp_parent="${BENCH_TMPDIR:-$repo/build}"
mkdir -p "$tmp_parent"
avail_kb=$(df -Pk "$tmp_parent" | awk 'NR == 2 { print $4 }')
if [ "$avail_kb" -lt $((2 * 1024 * 1024 / div)) ]; then
    echo "bench: less than $((2048 / div)) MB free in $tmp_parent" >&2
    exit 1
fi
work=$(mktemp -d "$tmp_parent/bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cd "$work"
echo "generating inputs in $work ..." >&2
"$wfmgen" short "$big_short" big.wfm
"$wfmgen" extended "$big_extended" big.wf1
"$wfmgen" isf8 "$big_isf8" big8.isf
"$wfmgen" isf16 "$big_isf16" big16.isf
"$wfmgen" short "$text_points" text.wfm
"$wfmgen" extended "$text_points" text.wf1
"$wfmgen" isf8 "$text_points" text8.isf
"$wfmgen" isf16 "$text_points" text16.isf
"$wfmgen" short "$small_points" small.wfm
"$wfmgen" extended "$small_points" small.wf1
"$wfmgen" isf8 "$small_points" small8.isf
"$wfmgen" isf16 "$small_points" small16.isf

# measure OUTPUT COMMAND...: runs COMMAND $runs times, each time after
# removing OUTPUT, and sets $seconds to the median wall time and $rss_kb to
# the largest peak resident set size.
measure() {
    local output=$1
    shift
    local times=() i start stop kb
    rss_kb=0
    for ((i = 0; i < runs; i++)); do
        rm -f "$output"
        start=${EPOCHREALTIME//[!0-9]/}
        "$timer" -f %M -o rss.txt "$@" > /dev/null 2> stderr.txt
        stop=${EPOCHREALTIME//[!0-9]/}
        times+=($((stop - start)))
        kb=$(tail -n 1 rss.txt)
        [ "$kb" -gt "$rss_kb" ] && rss_kb=$kb
    done
    seconds=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e6 }')
    rm -f "$output"
}

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }

# The floor of each (input, floor kind), measured once per input.
declare -A floor_seconds
floor_for() {
    local input=$1 kind=$2
    local key="$input:$kind"
    if [ -z "${floor_seconds[$key]:-}" ]; then
        if [ "$kind" = copy ]; then
            measure floor.out sh -c 'cat "$1" > floor.out' sh "$input"
        else
            measure floor.out "$floor" "$kind" "$input" floor.out
        fi
        floor_seconds[$key]=$seconds
        floor_rss[$key]=$rss_kb
    fi
    floor_time=${floor_seconds[$key]}
}
declare -A floor_rss

rows=()
# row LABEL INPUT POINTS FLOOR OUTPUT OPTIONS...
row() {
    local label=$1 input=$2 points=$3 kind=$4 output=$5
    shift 5
    echo "  $label" >&2
    floor_for "$input" "$kind"
    measure "$output" "$veltrane" "$@" "$input"
    if grep -q -v -e '^Creating' stderr.txt; then
        echo "bench: unexpected messages from veltrane $* $input:" >&2
        cat stderr.txt >&2
        exit 1
    fi
    local mb
    mb=$(size_mb "$input")
    rows+=("$(awk -v l="$label" -v mb="$mb" -v s="$seconds" -v n="$points" -v r="$rss_kb" -v f="$floor_time" -v k="$kind" \
        'BEGIN { printf "| %-34s | %8.1f | %7.3f | %7.0f | %6.2f | %6d | %-11s | %6.3f | %5.2f |", l, mb, s, mb / s, s * 1e9 / n, r, k, f, s / f }')")
}

echo "timing (median of $runs runs) ..." >&2
row "WFM -> ISF 8-bit" big.wfm "$big_short" copy big.isf
row "WFM -> ISF 16-bit (-8-)" big.wfm "$big_short" copy big.isf -8-
row "WFM -> raw (-r)" big.wfm "$big_short" copy big.wav -r
row "WF1 -> ISF 8-bit" big.wf1 "$big_extended" copy big.isf
row "WF1 -> ISF 16-bit (-8-)" big.wf1 "$big_extended" copy big.isf -8-
row "WF1 -> raw (-r)" big.wf1 "$big_extended" copy big.wav -r
row "ISF 8-bit -> WFM (-w)" big8.isf "$big_isf8" copy big8.wfm -w
row "ISF 8-bit -> raw (-r)" big8.isf "$big_isf8" copy big8.wav -r
row "ISF 16-bit -> WFM (-w)" big16.isf "$big_isf16" copy big16.wfm -w
row "ISF 16-bit -> raw (-r)" big16.isf "$big_isf16" copy big16.wav -r
row "WFM -> ASCII (-b-)" text.wfm "$text_points" ascii text.asc -b-
row "WFM -> spreadsheet (-l)" text.wfm "$text_points" spreadsheet text.csv -l
row "WFM -> Mathcad (-m)" text.wfm "$text_points" mathcad text.dat -m
row "WF1 -> ASCII (-b-)" text.wf1 "$text_points" ascii text.asc -b-
row "WF1 -> spreadsheet (-l)" text.wf1 "$text_points" spreadsheet text.csv -l
row "WF1 -> Mathcad (-m)" text.wf1 "$text_points" mathcad text.dat -m
row "ISF 8-bit -> spreadsheet (-l)" text8.isf "$text_points" spreadsheet text8.csv -l
row "ISF 16-bit -> spreadsheet (-l)" text16.isf "$text_points" spreadsheet text16.csv -l

# Peak resident memory of the same conversion of a 1,000-sample and of the
# largest file of each kind.
memory=()
memory_row() {
    local label=$1 small=$2 big=$3 points=$4 output=$5
    shift 5
    local small_kb big_kb
    measure "$output" "$veltrane" "$@" "$small"
    small_kb=$rss_kb
    measure "$output" "$veltrane" "$@" "$big"
    big_kb=$rss_kb
    memory+=("$(printf '| %-24s | %8d | %12d | %8d | %+8d |' "$label" "$small_kb" "$points" "$big_kb" $((big_kb - small_kb)))")
}
echo "memory ..." >&2
memory_row "WFM -> ISF 8-bit" small.wfm big.wfm "$big_short" big.isf
memory_row "WF1 -> ISF 8-bit" small.wf1 big.wf1 "$big_extended" big.isf
memory_row "ISF 8-bit -> WFM (-w)" small8.isf big8.isf "$big_isf8" big8.wfm -w
memory_row "ISF 16-bit -> raw (-r)" small16.isf big16.isf "$big_isf16" big16.wav -r
rm -f small.isf small8.wfm small16.wav floor.out rss.txt stderr.txt

echo
echo "$(nproc) cores, $(uname -m); median of $runs runs; input MB = 10^6 bytes"
echo
echo "| Conversion | Input MB | Seconds | MB/s | ns/sample | Peak RSS KiB | Floor | Floor s | Ratio |"
echo "|---|---:|---:|---:|---:|---:|---|---:|---:|"
printf '%s\n' "${rows[@]}"
echo
echo "| Memory: conversion | Peak RSS KiB, 1,000 points | Large record, points | Peak RSS KiB, large | Growth KiB |"
echo "|---|---:|---:|---:|---:|"
printf '%s\n' "${memory[@]}"
