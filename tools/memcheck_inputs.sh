#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Remakes the fuzz-found inputs of tools/memcheck.sh, tests/memcheck/wfm and
# tests/memcheck/isf, from the corpora that tools/fuzz.sh grew in
# build/fuzz/corpus (run it first, for as long as you like). For each reader
# target: the corpus merged to the entries that add coverage (libFuzzer's
# -merge=1); then, by edge coverage alone, the smallest set that covers what
# the files give under two fixed settings (the reader's paths), grown by the
# entries that add edges under their own settings (the writers' paths). A
# corpus entry (and a seed of tools/fuzz.sh) is a selector byte and the file; only the files are kept,
# each named by its bytes' SHA-1.
#
#   tools/memcheck_inputs.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=0
options=(-max_len=4096 -timeout=20 -rss_limit_mb=2048)

# target, extension, file prefix, the two selectors (see fuzz/fuzz_support.h):
# -l with the header dump and the default form with -i for a binary waveform
# file; -w with the dump and -l with -i for an ISF file.
for spec in wfm_reader_fuzz:wfm:w:44:20 isf_reader_fuzz:isf:i:40:22; do
    IFS=: read -r target ext prefix first second <<<"$spec"
    fuzzer="$build/fuzz/$target"
    [ -d "$build/corpus/$target" ] || { echo "no corpus in $build/corpus/$target (run tools/fuzz.sh)" >&2; exit 1; }
    mkdir -p "$work/$target"/{merged,fixed,picked}
    seeds=()
    [ -d "$build/seeds/$target" ] && seeds=("$build/seeds/$target")
    "$fuzzer" -merge=1 "${options[@]}" "$work/$target/merged" "$build/corpus/$target" "${seeds[@]}" >/dev/null 2>&1
    for entry in "$work/$target/merged"/*; do
        hash=$(tail -c +2 "$entry" | sha1sum | cut -c1-12)
        for s in "$first" "$second"; do
            { printf "\\x$s"; tail -c +2 "$entry"; } >"$work/$target/fixed/$s-$hash"
        done
    done
    "$fuzzer" -merge=1 -use_counters=0 "${options[@]}" "$work/$target/picked" "$work/$target/fixed" >/dev/null 2>&1
    "$fuzzer" -merge=1 -use_counters=0 "${options[@]}" "$work/$target/picked" "$work/$target/merged" >/dev/null 2>&1
    rm -rf "tests/memcheck/$ext"
    mkdir -p "tests/memcheck/$ext"
    for entry in "$work/$target/picked"/*; do
        hash=$(tail -c +2 "$entry" | sha1sum | cut -c1-12)
        tail -c +2 "$entry" >"tests/memcheck/$ext/$prefix-$hash.$ext"
    done
    echo "$target: $(ls "tests/memcheck/$ext" | wc -l) files in tests/memcheck/$ext"
done
