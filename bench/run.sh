#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of the converter against floors and peers measured in the same
# run:
#   copy floor        cat INPUT > OUTPUT on the same file system ("copy"), or
#                     the copy of a file of the output's bytes ("copy out")
#                     where the output is the larger
#   formatting floor  bench/format_floor: the same numbers formatted with
#                     std::to_chars into a large buffer written with fwrite,
#                     on one core
#   NumPy peer        bench/numpy_peers.py, the script a NumPy user would
#                     write for the same conversion (Debian python3-numpy)
# Binary outputs and the export kinds are compared with a copy floor, text
# outputs with the formatting floor; text rows run on every core unless
# they say "1 thread" (VELTRANE_THREADS=1). Each timing is the median of
# several runs; peak resident memory comes from /usr/bin/time. The generated
# files live in a temporary directory beside the build and are removed at
# the end.
#
#   bench/run.sh [--quick] [--build DIR] [--floor PROGRAM] [--runs N]
#
# DIR is a Release build directory with veltrane, wfmgen and
# bench/format_floor built (default: build/release). --floor takes the
# formatting floor from another build, for a DIR that has none (a build of
# the program alone). --quick uses records a hundredth of the full size,
# for a fast check of the script itself.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/release"
quick=0
runs=5
floor=
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --build) build=$(cd "$2" && pwd); shift ;;
        --floor) floor=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift ;;
        --runs) runs=$2; shift ;;
        *) echo "usage: bench/run.sh [--quick] [--build DIR] [--floor PROGRAM] [--runs N]" >&2; exit 2 ;;
    esac
    shift
done

unset VELTRANE_THREADS
veltrane="$build/veltrane"
wfmgen="$build/wfmgen"
floor="${floor:-$build/bench/format_floor}"
for tool in "$veltrane" "$wfmgen" "$floor"; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is missing; build first: cmake --workflow --preset release" >&2
        exit 1
    fi
done
python=/usr/bin/python3
peers="$repo/bench/numpy_peers.py"
if ! "$python" -c 'import numpy' 2> /dev/null; then
    echo "bench: NumPy is missing (apt-get install python3-numpy)" >&2
    exit 1
fi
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

# How a file was written decides how fast it is read back: on this kernel a
# file written in 4 KiB pieces (as wfmgen writes) takes about 15% longer to
# copy than one written in large pieces (as the program writes its outputs,
# whose copies are the "copy out" floors). Every file read here, the inputs
# and the floors' sources alike, is therefore written once more by cat, so
# that all lie in the page cache the same way.
rewrite() { cat "$1" > "$1.tmp" && mv "$1.tmp" "$1"; }
for f in big.wfm big.wf1 big8.isf big16.isf text.wfm text.wf1 text8.isf text16.isf; do
    rewrite "$f"
done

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

# The floor of each (input, floor kind), measured once per input. For
# "copy out" the input is the program's output.
declare -A floor_seconds
floor_for() {
    local input=$1 kind=$2
    local key="$input:$kind"
    if [ -z "${floor_seconds[$key]:-}" ]; then
        if [ "$kind" = copy ] || [ "$kind" = "copy out" ]; then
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

# The NumPy peer of each (input, script), measured once.
declare -A peer_seconds
peer_for() {
    local input=$1 script=$2
    local key="$input:$script"
    if [ -z "${peer_seconds[$key]:-}" ]; then
        # OpenBLAS is told about the machine through these; NumPy runs
        # with its own defaults here.
        measure peer.out env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" "$peers" "$script" "$input" peer.out
        peer_seconds[$key]=$seconds
    fi
    peer_time=${peer_seconds[$key]}
}

rows=()
copies=0
# row LABEL INPUT POINTS FLOOR OUTPUT OPTIONS...: the conversion on every
# core. With threads=1 set, on one thread; with peer=SCRIPT set, beside the
# NumPy script.
row() {
    local label=$1 input=$2 points=$3 kind=$4 output=$5
    shift 5
    echo "  $label" >&2
    local copy_source=$input
    if [ "$kind" = copy ]; then
        # The copy of the larger of the input and the output.
        rm -f "$output"
        "$veltrane" "$@" "$input" > /dev/null 2>&1
        if [ "$(stat -c %s "$output")" -gt "$(stat -c %s "$input")" ]; then
            kind="copy out"
            copy_source="out-$((++copies))-$output"
            mv "$output" "$copy_source"
            rewrite "$copy_source"
        fi
    elif [ "$kind" = "copy out" ]; then
        rm -f "$output"
        "$veltrane" "$@" "$input" > /dev/null 2>&1
        copy_source="out-$((++copies))-$output"
        mv "$output" "$copy_source"
        rewrite "$copy_source"
    fi
    floor_for "$copy_source" "$kind"
    [ "$copy_source" != "$input" ] && rm -f "$copy_source"
    measure "$output" env ${threads:+VELTRANE_THREADS=$threads} "$veltrane" "$@" "$input"
    if grep -q -v -e '^Creating' stderr.txt; then
        echo "bench: unexpected messages from veltrane $* $input:" >&2
        cat stderr.txt >&2
        exit 1
    fi
    local mb peer_text="|           |       " own=$seconds own_rss=$rss_kb
    mb=$(size_mb "$input")
    if [ -n "${peer:-}" ]; then
        peer_for "$input" "$peer"
        peer_text=$(awk -v p="$peer_time" -v s="$own" 'BEGIN { printf "| %9.3f | %5.3f", p, s / p }')
    fi
    seconds=$own
    rss_kb=$own_rss
    rows+=("$(awk -v l="$label" -v mb="$mb" -v s="$seconds" -v n="$points" -v r="$rss_kb" -v f="$floor_time" -v k="$kind" \
        'BEGIN { printf "| %-40s | %8.1f | %7.3f | %7.0f | %6.2f | %6d | %-11s | %6.3f | %5.2f ", l, mb, s, mb / s, s * 1e9 / n, r, k, f, s / f }') $peer_text |")
}

# Whether this build writes the export kind (--npy, --wav, ...).
has_kind() {
    "$veltrane" "--$1" small.wfm > /dev/null 2>&1
    local status=$?
    rm -f "small.$2"
    return $status
}

# Whether this build writes the kind of `convert -t KIND` (h5, ...).
has_convert_kind() {
    "$veltrane" convert -q -t "$1" -o "small-check.$1" small.wfm > /dev/null 2>&1
    local status=$?
    rm -f "small-check.$1"
    return $status
}

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
echo "timing (median of $runs runs) ..." >&2
row "WFM -> ISF 8-bit" big.wfm "$big_short" copy big.isf
row "WFM -> ISF 16-bit (-8-)" big.wfm "$big_short" copy big.isf -8-
peer=wfm-raw row "WFM -> raw (-r)" big.wfm "$big_short" copy big.wav -r
row "WF1 -> ISF 8-bit" big.wf1 "$big_extended" copy big.isf
row "WF1 -> ISF 16-bit (-8-)" big.wf1 "$big_extended" copy big.isf -8-
row "WF1 -> raw (-r)" big.wf1 "$big_extended" copy big.wav -r
row "ISF 8-bit -> WFM (-w)" big8.isf "$big_isf8" copy big8.wfm -w
peer=isf8-raw row "ISF 8-bit -> raw (-r)" big8.isf "$big_isf8" copy big8.wav -r
row "ISF 16-bit -> WFM (-w)" big16.isf "$big_isf16" copy big16.wfm -w
row "ISF 16-bit -> raw (-r)" big16.isf "$big_isf16" copy big16.wav -r
for t in 1 ""; do
    on=${t:+, 1 thread}
    threads=$t row "WFM -> ASCII (-b-)$on" text.wfm "$text_points" ascii text.asc -b-
    threads=$t peer=wfm-csv row "WFM -> spreadsheet (-l)$on" text.wfm "$text_points" spreadsheet text.csv -l
    threads=$t row "WFM -> Mathcad (-m)$on" text.wfm "$text_points" mathcad text.dat -m
    threads=$t row "WF1 -> ASCII (-b-)$on" text.wf1 "$text_points" ascii text.asc -b-
    threads=$t row "WF1 -> spreadsheet (-l)$on" text.wf1 "$text_points" spreadsheet text.csv -l
    threads=$t row "WF1 -> Mathcad (-m)$on" text.wf1 "$text_points" mathcad text.dat -m
    threads=$t row "ISF 8-bit -> spreadsheet (-l)$on" text8.isf "$text_points" spreadsheet text8.csv -l
    threads=$t row "ISF 16-bit -> spreadsheet (-l)$on" text16.isf "$text_points" spreadsheet text16.csv -l
done
# The export kinds this build has, against the copy of their output's
# bytes (the picture against the copy of its input).
has_kind npy npy && row "WFM -> NumPy (--npy)" text.wfm "$text_points" "copy out" text.npy --npy
has_kind wav wav && row "WFM -> WAV (--wav)" big.wfm "$big_short" "copy out" big.wav --wav
has_kind sigrok sr && row "WFM -> sigrok (--sigrok)" text.wfm "$text_points" "copy out" text.sr --sigrok
has_kind svg svg && row "WFM -> SVG (--svg)" big.wfm "$big_short" copy big.svg --svg
# The HDF5 file (convert only, in a build with the HDF5 library) of the
# large record, beside the .npy of the same record through convert: the
# HDF5 file is to take at most 1.5 times as long.
if has_convert_kind h5; then
    row "WFM -> NumPy (convert -t npy)" big.wfm "$big_short" "copy out" big.npy convert -q -t npy
    row "WFM -> HDF5 (convert -t h5)" big.wfm "$big_short" "copy out" big.h5 convert -q -t h5
fi

# Peak resident memory of the same conversion of a 1,000-sample and of the
# largest file of each kind.
memory=()
# memory_row LABEL SMALL BIG POINTS OUTPUT OPTIONS...; with null=1 set, the
# output of the large record is a link to /dev/null (text of 50 M points
# takes gigabytes).
memory_row() {
    local label=$1 small=$2 big=$3 points=$4 output=$5
    shift 5
    local small_kb big_kb
    measure "$output" "$veltrane" "$@" "$small"
    small_kb=$rss_kb
    if [ -n "${null:-}" ]; then
        measure "$output" sh -c 'ln -sf /dev/null "$0" && exec "$@"' "$output" "$veltrane" "$@" "$big"
    else
        measure "$output" "$veltrane" "$@" "$big"
    fi
    big_kb=$rss_kb
    memory+=("$(printf '| %-24s | %8d | %12d | %8d | %+8d |' "$label" "$small_kb" "$points" "$big_kb" $((big_kb - small_kb)))")
}
echo "memory ..." >&2
memory_row "WFM -> ISF 8-bit" small.wfm big.wfm "$big_short" big.isf
memory_row "WF1 -> ISF 8-bit" small.wf1 big.wf1 "$big_extended" big.isf
memory_row "ISF 8-bit -> WFM (-w)" small8.isf big8.isf "$big_isf8" big8.wfm -w
memory_row "ISF 16-bit -> raw (-r)" small16.isf big16.isf "$big_isf16" big16.wav -r
null=1 memory_row "WFM -> spreadsheet (-l)" small.wfm big.wfm "$big_short" big.csv -l
null=1 memory_row "WFM -> Mathcad (-m)" small.wfm big.wfm "$big_short" big.dat -m
null=1 memory_row "WF1 -> ASCII (-b-)" small.wf1 big.wf1 "$big_extended" big.asc -b-
has_kind npy npy && null=1 memory_row "WFM -> NumPy (--npy)" small.wfm big.wfm "$big_short" big.npy --npy
has_convert_kind h5 && memory_row "WFM -> HDF5 (-t h5)" small.wfm big.wfm "$big_short" big.h5 convert -q -t h5
rm -f small.isf small8.wfm small16.wav small.csv small.dat small.asc small.npy small.h5 floor.out peer.out rss.txt stderr.txt

echo
echo "$(nproc) cores, $(uname -m); median of $runs runs; input MB = 10^6 bytes; load average before: $load_before, after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "| Conversion | Input MB | Seconds | MB/s | ns/sample | Peak RSS KiB | Floor | Floor s | Ratio | NumPy s | Ratio to NumPy |"
echo "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
echo
echo "| Memory: conversion | Peak RSS KiB, 1,000 points | Large record, points | Peak RSS KiB, large | Growth KiB |"
echo "|---|---:|---:|---:|---:|"
printf '%s\n' "${memory[@]}"
