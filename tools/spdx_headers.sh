#!/usr/bin/env bash
# Puts the license identifier at the head of every source file of the
# repository that lacks it: "// SPDX-License-Identifier: Apache-2.0" in C++
# files, "#" in CMake files, scripts and the fuzzing dictionary (after a
# "#!" line), '.\"' in the manual page. Files that already carry one in
# their first three lines are left alone, so it can be run again after new
# files land. Run from anywhere inside the clone; it edits tracked files in
# place and lists those it changed.
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"

id='SPDX-License-Identifier: Apache-2.0'

prefix_for()
{
    case "$1" in
    *.cpp | *.h | *.hpp | *.cc) echo '//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash | *.py | *.dict | .ci/run) echo '#' ;;
    *.1) echo '.\"' ;;
    *) ;;
    esac
}

git ls-files -z | while IFS= read -r -d '' file; do
    prefix="$(prefix_for "$file")"
    [[ -n "$prefix" && -f "$file" ]] || continue
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier' && continue
    tmp="$(mktemp "$file.XXXXXX")"
    if [[ "$prefix" == '#' ]] && head -n 1 "$file" | grep -q '^#!'; then
        { head -n 1 "$file"; printf '%s %s\n' "$prefix" "$id"; tail -n +2 "$file"; } > "$tmp"
    else
        { printf '%s %s\n' "$prefix" "$id"; cat "$file"; } > "$tmp"
    fi
    chmod --reference="$file" "$tmp"
    mv "$tmp" "$file"
    echo "$file"
done
