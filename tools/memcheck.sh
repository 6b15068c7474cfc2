#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the program of an uninstrumented build under valgrind's memcheck over
# a fixed set of inputs: the examples, the inputs in tests/memcheck (files
# that the reader fuzz targets found, and files written by hand) and one
# record of a million points made by wfmgen. Every input goes through every
# output form: the classic forms with their sample widths and byte orders,
# the -i and -~ dumps, and the export kinds. One valgrind process converts
# all the inputs in one form (--keep-going), in a directory of its own.
# Exits non-zero on any memcheck error (an invalid read or write, a jump on
# an uninitialised value, a bad free, a definite leak), on a crash, or when
# a run passes its deadline; then the inputs of the first failed run are
# halved until up to three that show it alone are named.
#
#   tools/memcheck.sh BUILD_DIR [JOBS]
#
# BUILD_DIR holds veltrane and wfmgen (build/release will do; configured
# with -DCMAKE_BUILD_TYPE=RelWithDebInfo the reports carry line numbers).
# JOBS (default: the number of processors) valgrind processes run at once.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: tools/memcheck.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
veltrane="$(realpath "$build/veltrane")"
wfmgen="$(realpath "$build/wfmgen")"
if [ ! -x "$veltrane" ] || [ ! -x "$wfmgen" ]; then
    echo "no veltrane and wfmgen in $build (build it first)" >&2
    exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

# A run that takes longer than this (seconds) has hung, and fails.
deadline=900

memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite
          --errors-for-leak-kinds=definite)

# The output forms, one argument list each (split at blanks). The classic
# forms first: ISF with 8-bit and 16-bit samples in both byte orders and
# with ASCII samples, raw samples, spreadsheet, Mathcad, ASCII list, the
# preamble alone, an ISF input into a binary waveform file (with and
# without the leading ':'); then the dumps, and the export kinds.
forms=(
    ""
    "-8-"
    "-8- -s-"
    "-b-"
    "-b- -8-"
    "-p- -8- -s-"
    "-r"
    "-r -8-"
    "-r -8- -s-"
    "-r -b-"
    "-l"
    "-l -p"
    "-m"
    "-m -p-"
    "-m -8-"
    "-p- -b-"
    "-d-"
    "-w"
    "-x"
    "-i -~"
    "-i -~ -8- -s-"
    "-i -~ -l"
    "-i -~ -w"
    "--npy"
    "--wav"
    "--sigrok"
    "--svg"
    "--json"
    "--info"
    "--info -~"
    "--npy -i -~"
    "--json -i -~"
)
# The forms of the record of a million points, whose text outputs are
# formatted on several threads and whose binary outputs are written on a
# thread of their own.
long_forms=("-l" "-m -8-" "-b-" "-8-" "--npy" "--wav")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

inputs="$work/inputs"
mkdir "$inputs"
cp examples/*.wfm examples/*.wf1 examples/*.isf "$inputs/"
for dir in tests/memcheck/wfm tests/memcheck/isf tests/memcheck/cases; do
    cp "$dir"/* "$inputs/"
done
names=()
while IFS= read -r name; do
    names+=("$name")
done < <(cd "$inputs" && ls)
long="$work/long"
mkdir "$long"
"$wfmgen" short 1000000 "$long/long.wfm"

# One run of a form over some inputs: the program under memcheck in a fresh
# copy of the input directory, its report in DIR.log. Returns 0 when the
# run ended by itself with status 0 or 1 and memcheck reported nothing, 2
# when it passed the deadline, 1 otherwise.
run() {
    local source=$1 dir=$2 form=$3
    shift 3
    mkdir "$dir"
    (cd "$source" && cp -- "$@" "$dir/")
    local status=0
    # shellcheck disable=SC2086
    (cd "$dir" && VELTRANE_THREADS=4 timeout -k 10 "$deadline" "${memcheck[@]}" --log-file="$dir.log" \
        "$veltrane" --keep-going $form "$@" >/dev/null 2>&1) || status=$?
    rm -rf "$dir"
    if { [ "$status" -eq 0 ] || [ "$status" -eq 1 ]; } && [ ! -s "$dir.log" ]; then
        rm -f "$dir.log"
        return 0
    fi
    echo "exit status $status" >>"$dir.log"
    [ "$status" -eq 124 ] || [ "$status" -eq 137 ] && return 2
    return 1
}

# Every form over its inputs, JOBS runs at once; run N's outcome lands in
# runN.status.
sources=()
form_of=()
inputs_of=()
index=0
for form in "${forms[@]}"; do
    index=$((index + 1))
    sources[index]=$inputs
    form_of[index]=$form
    inputs_of[index]="${names[*]}"
done
for form in "${long_forms[@]}"; do
    index=$((index + 1))
    sources[index]=$long
    form_of[index]=$form
    inputs_of[index]=long.wfm
done
for i in $(seq 1 "$index"); do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    # The input names hold no blanks.
    # shellcheck disable=SC2086
    { status=0; run "${sources[$i]}" "$work/run$i" "${form_of[$i]}" ${inputs_of[$i]} || status=$?
      echo "$status" >"$work/run$i.status"; } &
done
wait

# The inputs of a failed run that fail alone, by halving the list: at most
# three are named, each with its own report (origins of uninitialised
# values tracked).
culprits=0
find_culprits() {
    local i=$1
    shift
    [ "$culprits" -ge 3 ] && return 0
    local n=$#
    local tag="$work/search$i-$culprits-$n-$RANDOM"
    if run "${sources[$i]}" "$tag" "${form_of[$i]}" "$@"; then
        return 0
    fi
    if [ "$n" -eq 1 ]; then
        culprits=$((culprits + 1))
        echo "  fails with the input $1 alone:"
        sed 's/^/    /' "$tag.log"
        return 0
    fi
    local half=$((n / 2))
    find_culprits "$i" "${@:1:half}"
    find_culprits "$i" "${@:half+1}"
}

failed=0
for i in $(seq 1 "$index"); do
    status=$(cat "$work/run$i.status" 2>/dev/null || echo 1)
    [ "$status" -eq 0 ] && continue
    failed=$((failed + 1))
    count=$(wc -w <<<"${inputs_of[$i]}")
    echo "memcheck: veltrane --keep-going ${form_of[$i]:-(the default form)} over $count inputs failed:"
    sed 's/^/    /' "$work/run$i.log" | head -60
    # The inputs that show it, for the first failed run that did not hang.
    if [ "$failed" -eq 1 ] && [ "$status" -eq 1 ]; then
        memcheck+=(--track-origins=yes)
        culprits=0
        # shellcheck disable=SC2086
        find_culprits "$i" ${inputs_of[$i]}
        memcheck=("${memcheck[@]:0:${#memcheck[@]}-1}")
    fi
done
echo "memcheck: $index runs (${#forms[@]} forms over ${#names[@]} inputs, ${#long_forms[@]} of a record of a million points), $failed failed"
[ "$failed" -eq 0 ]
