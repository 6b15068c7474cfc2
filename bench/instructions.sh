#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instructions per sample of each conversion, counted with callgrind: a
# figure that, unlike the timings of run.sh, does not move when the machine
# is busy. Each conversion runs on a 1,000-sample and a 1,000,000-sample
# file; the difference of the two counts over the difference of the sample
# counts leaves out start-up, the preamble and the file handling. The
# text outputs run on one thread (VELTRANE_THREADS=1): the count is the
# work per sample, which the threads share out. With --threads N (2 or
# more) records of a million points and more take the threaded paths (the
# writing thread, the formatting threads, the gathered writes), and the
# count is that of all threads together.
#
#   bench/instructions.sh [--build DIR] [--points N] [--threads N]
#
# DIR is a Release build directory with veltrane and wfmgen built (default:
# build/release).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/release"
points=1000000
threads=1
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$(cd "$2" && pwd); shift ;;
        --points) points=$2; shift ;;
        --threads) threads=$2; shift ;;
        *) echo "usage: bench/instructions.sh [--build DIR] [--points N] [--threads N]" >&2; exit 2 ;;
    esac
    shift
done
small=1000

veltrane="$build/veltrane"
wfmgen="$build/wfmgen"
for tool in "$veltrane" "$wfmgen"; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is missing; build first: cmake --workflow --preset release" >&2
        exit 1
    fi
done
if ! command -v valgrind > /dev/null; then
    echo "bench: valgrind is missing (apt-get install valgrind)" >&2
    exit 1
fi

tmp_parent="${BENCH_TMPDIR:-$repo/build}"
mkdir -p "$tmp_parent"
work=$(mktemp -d "$tmp_parent/instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

for kind in short extended isf8 isf16; do
    "$wfmgen" "$kind" "$small" "small-$kind" > /dev/null
    "$wfmgen" "$kind" "$points" "big-$kind" > /dev/null
done
ext() { case "$1" in short) echo wfm ;; extended) echo wf1 ;; *) echo isf ;; esac; }
for kind in short extended isf8 isf16; do
    for size in small big; do
        mv "$size-$kind" "$size-$kind.$(ext "$kind")"
    done
done

# count FILE OPTIONS...: the instructions callgrind counts for one run.
count() {
    local file=$1
    shift
    rm -f callgrind.out
    VELTRANE_THREADS=$threads valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$veltrane" "$@" "$file" \
        > /dev/null 2> valgrind.txt
    awk '/^summary:/ { print $2 }' callgrind.out
}

echo "| Conversion | Instructions per sample |"
echo "|---|---:|"
# row LABEL KIND OPTIONS...
row() {
    local label=$1 kind=$2
    shift 2
    local e small_ir big_ir
    e=$(ext "$kind")
    small_ir=$(count "small-$kind.$e" "$@")
    big_ir=$(count "big-$kind.$e" "$@")
    awk -v l="$label" -v s="$small_ir" -v b="$big_ir" -v n="$((points - small))" \
        'BEGIN { printf "| %-34s | %7.1f |\n", l, (b - s) / n }'
}

row "WFM -> ISF 8-bit" short
row "WFM -> ISF 16-bit (-8-)" short -8-
row "WFM -> raw (-r)" short -r
row "WFM -> ASCII (-b-)" short -b-
row "WFM -> spreadsheet (-l)" short -l
row "WFM -> Mathcad (-m)" short -m
row "WF1 -> ISF 8-bit" extended
row "WF1 -> ISF 16-bit (-8-)" extended -8-
row "WF1 -> raw (-r)" extended -r
row "WF1 -> ASCII (-b-)" extended -b-
row "ISF 8-bit -> WFM (-w)" isf8 -w
row "ISF 8-bit -> raw (-r)" isf8 -r
row "ISF 8-bit -> spreadsheet (-l)" isf8 -l
row "ISF 16-bit -> WFM (-w)" isf16 -w
row "ISF 16-bit -> raw (-r)" isf16 -r
row "ISF 16-bit -> spreadsheet (-l)" isf16 -l
# The export kinds this build has.
for kind in npy wav sigrok svg; do
    if "$veltrane" "--$kind" "small-short.wfm" > /dev/null 2>&1; then
        row "WFM -> --$kind" short "--$kind"
    fi
done
# The kinds of `veltrane convert` alone, where this build has them.
if "$veltrane" convert -f -t pwl "small-short.wfm" > /dev/null 2>&1; then
    row "WFM -> convert -t pwl" short convert -f -t pwl
fi
