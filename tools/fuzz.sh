#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for SECONDS seconds,
# all four at once, each from a small seed corpus of valid files that the
# project's generator makes. Corpora grow in build/fuzz/corpus/<target>;
# anything found lands in build/fuzz/artifacts/<target>/. Exits non-zero
# when a target reports a crash, a leak, a timeout or a sanitizer error.
#
#   tools/fuzz.sh SECONDS [FORKS]
#
# FORKS (default 1) runs that many fuzzing processes per target.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: tools/fuzz.sh SECONDS [FORKS]}
forks=${2:-1}
targets=(wfm_reader_fuzz isf_reader_fuzz isf_tokenizer_fuzz option_pass_fuzz)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

build=build/fuzz
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/files" "$build/logs"
for t in "${targets[@]}"; do
    mkdir -p "$seeds/$t" "$build/corpus/$t" "$build/artifacts/$t"
done

# Valid files of every kind, a few points each.
gen=$build/wfmgen
"$gen" short 8 "$seeds/files/short.wfm"
"$gen" short 3 "$seeds/files/colon.wfm" --colon
"$gen" extended 8 "$seeds/files/extended.wf1"
"$gen" extended 5 "$seeds/files/colon.wf1" --colon
"$gen" isf8 8 "$seeds/files/capture8.isf"
"$gen" isf16 6 "$seeds/files/capture16.isf"
"$gen" isf16 5 "$seeds/files/capture16lsb.isf" --lsb

# A reader seed is a selector byte (the settings) followed by the file.
# Selectors 0..7 are the eight output forms; 0x38 adds swap off, the other
# sample width and the summary line, 0x47 debug; 0x85 is the JSON export,
# 0x86 the picture, 0xa5 and 0xe6 the same with the summary line and debug;
# 0x8f, 0x97 and 0x9f are the .npy, .wav and .sr exports, 0xff the last with
# the summary line and debug.
for s in 00 01 02 03 04 05 06 07 38 47 85 86 a5 e6 8f 97 9f ff; do
    for f in "$seeds"/files/*.wf?; do
        { printf "\\x$s"; cat "$f"; } >"$seeds/wfm_reader_fuzz/$s-$(basename "$f")"
    done
    for f in "$seeds"/files/*.isf; do
        { printf "\\x$s"; cat "$f"; } >"$seeds/isf_reader_fuzz/$s-$(basename "$f")"
    done
done
# Tokenizer: the ISF files with the parser's limit (80: selector 0x18), the
# smallest limit and the largest.
for s in 18 09 ff; do
    for f in "$seeds"/files/*.isf; do
        { printf "\\x$s"; cat "$f"; } >"$seeds/isf_tokenizer_fuzz/$s-$(basename "$f")"
    done
done
# Option pass: NUL-separated argument lists.
n=0
for args in "-p -d- run1.wfm" "-l x.isf" "-w a.wfm" "-8- -b- -s- -i -~ run1.WF1" \
            "-m b.isf c.wfm" "-x -p d.isf" "-r -r e.wfm" "-q" "dir/a.b/c.isf" "" \
            "--npy -w f.wfm" "--sigrok g.isf" "--wav --npy h.wfm" "-q --help" "--version -q"; do
    n=$((n + 1))
    # shellcheck disable=SC2086
    printf '%s\0' $args | head -c -1 >"$seeds/option_pass_fuzz/args$n"
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in "${targets[@]}"; do
    dict=()
    [ "$t" != option_pass_fuzz ] && dict=(-dict=fuzz/isf.dict)
    fork=()
    [ "$forks" -gt 1 ] && fork=(-fork="$forks" -ignore_crashes=0)
    "$build/fuzz/$t" "$build/corpus/$t" "$seeds/$t" "${dict[@]}" "${fork[@]}" \
        -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
        >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        line=$(grep -E '^(stat::number_of_executed_units|Done [0-9]+ runs)' "$build/logs/$t.log" | tail -1 || true)
        echo "$t: passed ($line)"
    else
        status=1
        echo "$t: FAILED; end of $build/logs/$t.log:"
        tail -40 "$build/logs/$t.log"
    fi
done
exit $status
