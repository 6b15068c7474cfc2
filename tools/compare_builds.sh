#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compares two builds of the program over many inputs and option forms:
# the files each run leaves, both output streams and the exit status must
# be the same, byte for byte. The inputs are files of every kind made by
# wfmgen (from a single point to past a million, the examples, strict
# prefixes of each cut at sample-block boundaries and at random points) and
# the files of a fuzz corpus (the reader targets' entries, less the
# selector byte that starts each).
#
#   tools/compare_builds.sh OLD_BUILD NEW_BUILD [CORPUS_DIR...]
#
# OLD_BUILD and NEW_BUILD are build directories holding veltrane (the new
# one also wfmgen). The new build runs on all cores, and large records also
# on 3 threads (VELTRANE_THREADS). COMPARE_CORPUS_LIMIT bounds the entries
# taken from each corpus directory. Prints the number of runs compared and
# every difference; exits 1 when there is one. COMPARE_KINDS adds export
# kinds to the option forms; COMPARE_FORMS="A;B" replaces them. A run is
# stopped after COMPARE_DEADLINE seconds (default 600; its status is 124).
#
# COMPARE_PARTS chooses what is compared (default: all of them): classic
# (the option forms above), convert, merge, info, library (the example
# program of examples/library, built against each build's library installed
# into a prefix of its own) and python (the module's calls, each build's
# module on PYTHONPATH); all but classic are run by tools/compare_faces.sh
# on the same inputs, and each part prints its own count of runs.
set -euo pipefail

old_build=$(cd "${1:?usage: tools/compare_builds.sh OLD_BUILD NEW_BUILD [CORPUS_DIR...]}" && pwd)
old=$old_build/veltrane
new_build=$(cd "${2:?usage: tools/compare_builds.sh OLD_BUILD NEW_BUILD [CORPUS_DIR...]}" && pwd)
new=$new_build/veltrane
wfmgen=$new_build/wfmgen
shift 2
repo=$(cd "$(dirname "$0")/.." && pwd)
self=$repo/tools/$(basename "$0")
corpora=()
for dir in "$@"; do
    corpora+=("$(cd "$dir" && pwd)")
done

option_forms=(
    "" "-l" "-m" "-b-" "-8-" "-r" "-s-" "-w" "-x" "-p-" "-d" "-i" "-~" "-l -s-" "-l -s" "-m -p-"
    "-b- -8-" "-b- -r" "-b- -8- -r" "-r -8-" "-r -8- -s-" "-8- -s-" "-w -8-" "-x -p-" "-i -d" "-l -m"
    "-p- -d-" "-d- -r" "--npy" "--npy -l" "-l -i -~"
)
# COMPARE_KINDS adds option forms, e.g. COMPARE_KINDS="--wav --sigrok --svg
# --json" where both builds have those export kinds.
for kind in ${COMPARE_KINDS:-}; do
    option_forms+=("$kind")
done
# COMPARE_FORMS="A;B;..." replaces the option forms.
if [ -n "${COMPARE_FORMS:-}" ]; then
    IFS=';' read -r -a option_forms <<< "$COMPARE_FORMS"
fi

if [ -n "${COMPARE_ONE:-}" ]; then
    # One input of a run already prepared (see the end).
    work=$COMPARE_WORK
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/compare.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/inputs"
    cd "$work/inputs"

    # Generated files of every kind and several lengths.
    for points in 1 2 7 1000 8193 65537 70001; do
        "$wfmgen" short "$points" "s$points.wfm" > /dev/null
        "$wfmgen" short "$points" "c$points.wfm" --colon > /dev/null
        "$wfmgen" extended "$points" "e$points.wf1" > /dev/null
        "$wfmgen" isf8 "$points" "i$points.isf" > /dev/null
        "$wfmgen" isf16 "$points" "j$points.isf" > /dev/null
        "$wfmgen" isf16 "$points" "k$points.isf" --lsb > /dev/null
    done
    cp "$repo"/examples/*.wfm "$repo"/examples/*.wf1 "$repo"/examples/*.isf .
    # Strict prefixes: into the header, at and beside the 64 KiB and 8192-sample
    # block boundaries, and at random points.
    RANDOM=7
    for f in s70001.wfm e70001.wf1 i70001.isf j70001.isf k70001.isf s1000.wfm e1000.wf1 i1000.isf k1000.isf; do
        size=$(stat -c %s "$f")
        for cut in 0 5 100 200 300 8400 16600 65600 65800 131300 $((size / 2)) $((size - 3)) $((size - 1)) \
                   $((RANDOM * size / 32768)) $((RANDOM * size / 32768)) $((RANDOM * size / 32768)); do
            [ "$cut" -lt "$size" ] || continue
            head -c "$cut" "$f" > "cut$cut-$f"
        done
    done
    # Large records, on the threads of the new build.
    "$wfmgen" short 1048583 big.wfm > /dev/null
    "$wfmgen" extended 1200001 big.wf1 > /dev/null
    "$wfmgen" isf16 1048583 big.isf --lsb > /dev/null
    head -c 1500000 big.wfm > cutbig.wfm
    head -c 900000 big.isf > cutbig.isf
    for cut in 524300 524301 1048800; do
        head -c "$cut" big.wfm > "cut$cut-big.wfm"
        head -c "$cut" big.wf1 > "cut$cut-big.wf1"
    done
    # The fuzz corpus: the reader targets' entries start with a selector byte.
    # At most COMPARE_CORPUS_LIMIT (default 400) entries of each directory.
    n=0
    for dir in "${corpora[@]}"; do
        taken=0
        for f in "$dir"/*; do
            [ -f "$f" ] || continue
            [ "$((taken++))" -lt "${COMPARE_CORPUS_LIMIT:-400}" ] || break
            ext=wfm
            case "$dir" in *isf*) ext=isf ;; esac
            n=$((n + 1))
            tail -c +2 "$f" > "fuzz$n.$ext"
            # The same bytes under the other binary waveform extension.
            [ "$ext" = wfm ] && cp "fuzz$n.wfm" "fuzz$n.wf1"
        done
    done


fi

# compare_one INPUT: every option form on INPUT with both builds, in a
# directory of its own; prints a line for each difference and one "runs N".
compare_one() {
    local input=$1 here runs=0
    here=$(mktemp -d "$work/run.XXXXXX")
    # run BINARY DIR OPTIONS [THREADS]: the input alone in a fresh DIR.
    run() {
        local binary=$1 dir=$2 options=$3 threads=${4:-} status=0
        rm -rf "$dir"
        mkdir -p "$dir"
        cp "$work/inputs/$input" "$dir/"
        # shellcheck disable=SC2086
        (cd "$dir" && exec timeout -k 10 "${COMPARE_DEADLINE:-600}" env ${threads:+VELTRANE_THREADS=$threads} "$binary" $options "$input") \
            > "$dir.out" 2> "$dir.err" || status=$?
        echo "$status" > "$dir.status"
    }
    compare() {
        local options=$1 threads=${2:-}
        run "$old" "$here/a" "$options"
        run "$new" "$here/b" "$options" "$threads"
        runs=$((runs + 1))
        if ! diff -r -q "$here/a" "$here/b" > /dev/null || ! cmp -s "$here/a.out" "$here/b.out" ||
            ! cmp -s "$here/a.err" "$here/b.err" || ! cmp -s "$here/a.status" "$here/b.status"; then
            echo "differs: veltrane $options $input${threads:+ (VELTRANE_THREADS=$threads)}"
        fi
    }
    for options in "${option_forms[@]}"; do
        compare "$options"
        case "$input" in *big*) compare "$options" 3 ;; esac
    done
    rm -rf "$here"
    echo "runs $runs"
}

cd "$work"
if [ "${COMPARE_ONE:-}" != "" ]; then
    compare_one "$COMPARE_ONE"
    exit 0
fi
parts=" ${COMPARE_PARTS:-classic convert merge info library python} "
differed=0
if [ "${parts/ classic /}" != "$parts" ]; then
    # Four inputs at a time, each by a run of this script on the same files.
    export COMPARE_WORK=$work
    ls inputs | xargs -P 4 -I{} env COMPARE_ONE={} "$self" "$old_build" "$new_build" > results.txt
    compared=$(awk '$1 == "runs" { n += $2 } END { print n + 0 }' results.txt)
    differed=$(grep -c '^differs:' results.txt || true)
    grep '^differs:' results.txt || true
    echo "compared $compared runs (inputs: $(ls inputs | wc -l), option forms: ${#option_forms[@]}); differed: $differed"
    parts=${parts/ classic / }
fi
faces=0
if [ -n "${parts// /}" ]; then
    "$repo/tools/compare_faces.sh" "$old_build" "$new_build" "$work" "$parts" || faces=1
fi
[ "$differed" -eq 0 ] && [ "$faces" -eq 0 ]
