#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the program with --json over every input that the reader fuzzers
# found (the corpora that tools/fuzz.sh grows in build/fuzz/corpus) and
# their seeds (build/fuzz/seeds), and checks each JSON file that an
# accepted input gave with jq. A corpus entry is a selector byte followed
# by the file. Exits non-zero when any file is
# not valid JSON, or when no input was accepted at all.
#
#   tools/fuzz_json_check.sh [VELTRANE]
#
# VELTRANE is the program to run (default build/release/veltrane).
set -euo pipefail
cd "$(dirname "$0")/.."

veltrane="$(realpath "${1:-build/release/veltrane}")"
[ -x "$veltrane" ] || { echo "no program at $veltrane (build it first)" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

inputs=0
accepted=0
bad=0
# The seeds too, valid files all, so that the check does not depend on how
# much a short fuzz run found on a busy machine.
for target in wfm_reader_fuzz:wfm isf_reader_fuzz:isf; do
    ext=${target##*:}
    for entry in build/fuzz/corpus/"${target%%:*}"/* build/fuzz/seeds/"${target%%:*}"/*; do
        [ -f "$entry" ] || continue
        inputs=$((inputs + 1))
        rm -f "$work"/in.*
        tail -c +2 "$entry" >"$work/in.$ext"
        if (cd "$work" && "$veltrane" --json "in.$ext") >/dev/null 2>&1; then
            accepted=$((accepted + 1))
            if ! jq -e 'type == "object"' "$work/in.json" >/dev/null 2>"$work/jq.err"; then
                bad=$((bad + 1))
                echo "not valid JSON from $entry:" >&2
                cat "$work/jq.err" >&2
            fi
        fi
    done
done
echo "--json over the fuzz corpora: $inputs inputs, $accepted accepted, $bad not valid JSON"
[ "$accepted" -gt 0 ] && [ "$bad" -eq 0 ]
