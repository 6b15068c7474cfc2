#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Wall-clock of two builds on the same conversions, run in turn: for each
# conversion the two programs alternate (A B, then B A, and so on), so that
# a machine whose load changes during the run weighs on both alike. Each
# figure is the median of the runs, with the fastest and the slowest run
# beside it; "B/A" is B's median over A's.
#
# The conversions are those of large records that write from a thread of
# their own (the binary outputs, --npy, --wav) or format on several
# threads (the text outputs), on every core unless VELTRANE_THREADS is set.
#
#   bench/ab.sh [--runs N] [--points N] [--text-points N] [--dest D]... A B
#
# A and B are Release build directories with veltrane built; wfmgen is
# taken from A. Each D is a directory on the file system to write the
# outputs to (the inputs are generated there too, and removed at the end),
# or "null": the outputs go to /dev/null through a link in a temporary
# directory under build/. Default: --runs 7 --points 50000000
# --text-points 10000000 --dest /dev/shm --dest null.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=7
points=50000000
text_points=10000000
dests=()
builds=()
usage() { echo "usage: bench/ab.sh [--runs N] [--points N] [--text-points N] [--dest DIR|null]... BUILD_A BUILD_B" >&2; exit 2; }
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift ;;
        --points) points=$2; shift ;;
        --text-points) text_points=$2; shift ;;
        --dest) dests+=("$2"); shift ;;
        -*) usage ;;
        *) builds+=("$(cd "$1" && pwd)") ;;
    esac
    shift
done
[ "${#builds[@]}" = 2 ] || usage
[ "${#dests[@]}" = 0 ] && dests=(/dev/shm null)
a="${builds[0]}/veltrane"
b="${builds[1]}/veltrane"
wfmgen="${builds[0]}/wfmgen"
for tool in "$a" "$b" "$wfmgen"; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is missing" >&2
        exit 1
    fi
done

works=()
trap 'rm -rf "${works[@]}"' EXIT

# once OUTPUT NULL PROGRAM OPTIONS... INPUT: one run; prints microseconds.
once() {
    local output=$1 null=$2 program=$3 start stop
    shift 3
    rm -f "$output"
    [ "$null" = 1 ] && ln -s /dev/null "$output"
    start=${EPOCHREALTIME//[!0-9]/}
    "$program" "$@" > /dev/null 2> stderr.txt
    stop=${EPOCHREALTIME//[!0-9]/}
    if grep -q -v -e '^Creating' stderr.txt; then
        echo "bench: unexpected messages from $program $*:" >&2
        cat stderr.txt >&2
        exit 1
    fi
    rm -f "$output"
    echo $((stop - start))
}

# stats MICROSECONDS...: "median min max" in seconds.
stats() {
    printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f %.4f %.4f", t[int((NR + 1) / 2)] / 1e6, t[1] / 1e6, t[NR] / 1e6 }'
}

rows=()
# row DEST LABEL INPUT OUTPUT OPTIONS...
row() {
    local dest=$1 label=$2 input=$3 output=$4
    shift 4
    local null=0 i ta=() tb=() sa sb fs
    if [ "$dest" = null ]; then
        null=1
        fs=/dev/null
    else
        fs=$(findmnt -n -o FSTYPE -T "$dest" | head -n 1)
    fi
    echo "  $dest: $label" >&2
    once "$output" "$null" "$a" "$@" "$input" > /dev/null  # a first run warms the caches
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then
            ta+=("$(once "$output" "$null" "$a" "$@" "$input")")
            tb+=("$(once "$output" "$null" "$b" "$@" "$input")")
        else
            tb+=("$(once "$output" "$null" "$b" "$@" "$input")")
            ta+=("$(once "$output" "$null" "$a" "$@" "$input")")
        fi
    done
    read -r -a sa <<< "$(stats "${ta[@]}")"
    read -r -a sb <<< "$(stats "${tb[@]}")"
    rows+=("$(awk -v d="$fs" -v l="$label" -v am="${sa[0]}" -v al="${sa[1]}" -v ah="${sa[2]}" \
        -v bm="${sb[0]}" -v bl="${sb[1]}" -v bh="${sb[2]}" \
        'BEGIN { printf "| %-9s | %-26s | %7.3f | %5.3f-%5.3f | %7.3f | %5.3f-%5.3f | %5.3f |", d, l, am, al, ah, bm, bl, bh, bm / am }')")
}

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
for dest in "${dests[@]}"; do
    if [ "$dest" = null ]; then
        mkdir -p "$repo/build"
        work=$(mktemp -d "$repo/build/ab.XXXXXX")
    else
        work=$(mktemp -d "$dest/ab.XXXXXX")
    fi
    works+=("$work")
    cd "$work"
    echo "generating inputs in $work ..." >&2
    "$wfmgen" short "$points" big.wfm > /dev/null
    "$wfmgen" extended "$points" big.wf1 > /dev/null
    "$wfmgen" isf8 "$points" big8.isf > /dev/null
    "$wfmgen" short "$text_points" text.wfm > /dev/null
    row "$dest" "WFM -> ISF 8-bit" big.wfm big.isf
    row "$dest" "WFM -> ISF 16-bit (-8-)" big.wfm big.isf -8-
    row "$dest" "WFM -> raw (-r)" big.wfm big.wav -r
    row "$dest" "WF1 -> ISF 16-bit (-8-)" big.wf1 big.isf -8-
    row "$dest" "ISF 8-bit -> WFM (-w)" big8.isf big8.wfm -w
    row "$dest" "WFM -> WAV (--wav)" big.wfm big.wav --wav
    row "$dest" "WFM -> NumPy (--npy)" text.wfm text.npy --npy
    row "$dest" "WFM -> ASCII (-b-)" text.wfm text.asc -b-
    row "$dest" "WFM -> spreadsheet (-l)" text.wfm text.csv -l
    row "$dest" "WFM -> Mathcad (-m)" text.wfm text.dat -m
    cd "$repo"
    rm -rf "$work"
done

echo
echo "Outputs to: ${dests[*]}"
echo "A: $a"
echo "B: $b"
echo "$(nproc) cores, $(uname -m); $runs runs of each, interleaved; median and range in seconds;" \
    "$points points (text and --npy $text_points); load average before: $load_before, after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "| Output to | Conversion | A s | A range | B s | B range | B/A |"
echo "|---|---|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
