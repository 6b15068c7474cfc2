#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The parts of tools/compare_builds.sh beyond the classic option forms:
# `veltrane convert` (every kind and form option, stdin and stdout, output
# folders, trees, -f, -j), `convert --merge`, `veltrane info`, the library's
# example program and the Python module's calls. Each case is one line of
# shell run in a fresh directory once with each build; the files it leaves
# (with their modes), both output streams and the exit status must be the
# same, byte for byte.
#
#   tools/compare_faces.sh OLD_BUILD NEW_BUILD WORK PARTS
#
# WORK holds the inputs (WORK/inputs, made by compare_builds.sh); PARTS is a
# list of convert, merge, info, library, python. Prints every difference,
# then a line per part: "PART: compared N runs; differed: D"; exits 1 when
# there is a difference. COMPARE_JOBS (default 8) cases run at once.
# A case is stopped after COMPARE_DEADLINE seconds (default 600; its
# status is then 124). COMPARE_TRANSCRIPT=FILE writes there what the old
# build did in each case (status, the start of both streams, the files left).
#
# A case's line sees V (the build's veltrane), EX (its library example), PY
# (the folder of its Python module), PYTHON (the interpreter the build found
# for it, from its CMakeCache.txt), THREADS (1 for the old build, 3 for the
# new: a case that sets VELTRANE_THREADS=$THREADS compares the threaded
# conversion of one with the other's on one thread), IN (the inputs), TREE
# (a small tree of inputs, copied by the case) and TOOLS (this folder).
set -euo pipefail

tools=$(cd "$(dirname "$0")" && pwd)
self=$tools/$(basename "$0")

# --run N...: the cases of these line numbers of $work/cases.txt;
# prints "differs: NAME: LINE (WHAT)" for each difference (WHAT: files,
# names or modes, stdout, stderr, status OLD NEW) and "runs NAME 1" each,
# NAME being the part of the case.
if [ "${1:-}" = --run ]; then
    shift
    mapfile -t lines < "$COMPARE_WORK/cases.txt"
    here=$(mktemp -d "$COMPARE_WORK/run.XXXXXX")
    # side LETTER BUILD LINE: the case LINE with BUILD's programs.
    side() {
        local dir=$here/$1 build=$2 line=$3 threads=$4 module=$5 status=0 python
        python=$(sed -n 's/^_Python_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt" 2> /dev/null)
        mkdir "$dir"
        (cd "$dir" && exec env THREADS="$threads" PYTHON="${python:-python3}" V="$build/veltrane" EX="$COMPARE_WORK/example-$1/describe_waveform" \
            PY="$module" PYTHONPATH="$module" IN="$COMPARE_WORK/inputs" TREE="$COMPARE_WORK/tree" \
            TOOLS="$tools" PYTHONDONTWRITEBYTECODE=1 timeout -k 10 "${COMPARE_DEADLINE:-600}" bash -c "$line") > "$dir.out" 2> "$dir.err" < /dev/null || status=$?
        echo "$status" > "$dir.status"
        (cd "$dir" && find . -printf '%y %m %p\n' | LC_ALL=C sort) > "$dir.list"
    }
    for n in "$@"; do
        part=${lines[n - 1]%%$'\t'*}
        line=${lines[n - 1]#*$'\t'}
        side a "$COMPARE_OLD" "$line" 1 "$COMPARE_OLD_MODULE"
        side b "$COMPARE_NEW" "$line" 3 "$COMPARE_NEW_MODULE"
        what=()
        diff -r -q "$here/a" "$here/b" > /dev/null 2>&1 || what+=(files)
        cmp -s "$here/a.list" "$here/b.list" || what+=("names or modes")
        cmp -s "$here/a.out" "$here/b.out" || what+=(stdout)
        cmp -s "$here/a.err" "$here/b.err" || what+=(stderr)
        cmp -s "$here/a.status" "$here/b.status" || what+=("status $(cat "$here/a.status") $(cat "$here/b.status")")
        if [ "${#what[@]}" -gt 0 ]; then
            echo "differs: $part: $line ($(IFS=,; echo "${what[*]}"))"
        fi
        echo "runs $part 1"
        if [ -n "${COMPARE_TRANSCRIPT:-}" ]; then
            # What the old build did, for a reader checking the cases.
            { echo "== $part: $line"; echo "status $(cat "$here/a.status")"; head -c 600 "$here/a.out" | cat -v
              head -c 600 "$here/a.err"; grep -v '^d' "$here/a.list" || true; } >> "$COMPARE_TRANSCRIPT.$$"
        fi
        chmod -R u+rwx "$here/a" "$here/b" 2> /dev/null || true
        rm -rf "$here/a" "$here/b" "$here"/*.out "$here"/*.err "$here"/*.status "$here"/*.list
    done
    rm -rf "$here"
    exit 0
fi

old=$(cd "${1:?usage: tools/compare_faces.sh OLD_BUILD NEW_BUILD WORK PARTS}" && pwd)
new=$(cd "${2:?usage: tools/compare_faces.sh OLD_BUILD NEW_BUILD WORK PARTS}" && pwd)
work=$(cd "${3:?usage: tools/compare_faces.sh OLD_BUILD NEW_BUILD WORK PARTS}" && pwd)
parts=${4:-convert merge info library python}
for part in $parts; do
    case $part in
    convert | merge | info | library | python) ;;
    *)
        echo "compare_faces.sh: no part '$part' (convert merge info library python)" >&2
        exit 2
        ;;
    esac
done
cases=$work/cases.txt
[ -z "${COMPARE_TRANSCRIPT:-}" ] || rm -f "$COMPARE_TRANSCRIPT" "$COMPARE_TRANSCRIPT".*
: > "$cases"

# add PART LINE: a case.
add() {
    printf '%s\t%s\n' "$1" "$2" >> "$cases"
}
wants() {
    case " $parts " in *" $1 "*) return 0 ;; esac
    return 1
}

missing=()  # "PART: why" for a part one build cannot run
cd "$work/inputs"
# Inputs that warn: a binary file whose checksum does not match (a sample
# byte changed), ISF files without NR_PT and with an NR_PT short of the curve.
if [ ! -e warn-sum.wfm ]; then
    cp s1000.wfm warn-sum.wfm
    printf '\377' | dd of=warn-sum.wfm bs=1 seek=1000 conv=notrunc status=none
    sed 's/NR_PT 1000;//' i1000.isf > warn-nopoints.isf
    sed 's/NR_PT 1000;/NR_PT 999;/' i1000.isf > warn-fewer.isf
    # Files that are not waveform files at all.
    echo 'not a waveform' > text.wfm
    : > empty.isf
    # Files with a few bytes changed at random (the same each time): in the
    # header or preamble, or anywhere.
    RANDOM=11
    for f in s1000.wfm c1000.wfm e1000.wf1 i1000.isf j1000.isf k1000.isf; do
        size=$(stat -c %s "$f")
        for n in 1 2 3 4 5 6 7 8; do
            cp "$f" "mut$n-$f"
            span=$size
            [ "$n" -le 5 ] && span=300
            for _ in $(seq $((RANDOM % 4 + 1))); do
                printf '%b' "\\0$(printf %o $((RANDOM % 256)))" |
                    dd of="mut$n-$f" bs=1 seek=$((RANDOM * span / 32768)) conv=notrunc status=none
            done
        done
    done
fi
mapfile -t inputs < <(ls)
# Small whole files, for the cases that multiply forms and options.
few=(s7.wfm c1000.wfm e1000.wf1 i1000.isf j1000.isf k1000.isf sine.wfm burst.wf1 capture.isf s1.wfm i2.isf
     warn-sum.wfm warn-nopoints.isf)
# Inputs that do not read: cut, not there, not a waveform file.
bad=(cut100-s1000.wfm cut300-i1000.isf cut625-e1000.wf1 text.wfm empty.isf absent.wfm)
# The files the cases name must be there (a case on a file that is not
# compares little).
for f in "${few[@]}" "${bad[@]}" big.wfm big.wf1 big.isf cutbig.wfm cutbig.isf cut1048800-big.wf1 \
         s1000.wfm c1000.wfm s65537.wfm c65537.wfm i7.isf i1.isf k7.isf warn-fewer.isf; do
    [ "$f" = absent.wfm ] || [ -e "$f" ] || missing+=("inputs: no $f")
done
kinds=(csv npy wav sr svg json mat isf wfm raw ascii mathcad)
merged=(csv npy wav sr svg json mat)
forms=("--bits 8" "--bits 16" "--byte-order msb" "--byte-order lsb" "--encoding ascii" "--encoding binary"
       "--no-header" "--bits 8 --byte-order msb" "--bits 16 --byte-order msb --encoding ascii"
       "--bits 8 --encoding ascii --byte-order lsb" "--bits 12" "--byte-order big" "--encoding hex" "--bits"
       "--no-header --bits 8")

# A small tree: folders in folders, extensions in any case, files that are
# not waveform files, a cut file and an empty folder.
rm -rf "$work/tree"
mkdir -p "$work/tree/a/b" "$work/tree/c" "$work/tree/empty"
cp s7.wfm "$work/tree/"
cp e1000.wf1 "$work/tree/a/E1000.WF1"
cp i1000.isf "$work/tree/a/b/"
cp k7.isf "$work/tree/a/b/K7.Isf"
cp cut100-s1000.wfm "$work/tree/c/"
cp sine.wfm "$work/tree/c/sine.wfm"
echo notes > "$work/tree/a/notes.txt"
cp s7.wfm "$work/tree/c/s7.wfm.bak"

if wants convert; then
    # Every kind on every input, beside it.
    for f in "${inputs[@]}"; do
        for k in "${kinds[@]}"; do
            add convert "cp \"\$IN/$f\" . && \$V convert -t $k $f"
        done
    done
    # Every form option with every kind (taken, or refused).
    for f in "${few[@]}"; do
        for k in "${kinds[@]}"; do
            for o in "${forms[@]}"; do
                add convert "cp \"\$IN/$f\" . && \$V convert -t $k $o $f"
            done
        done
    done
    for f in "${few[@]}" "${bad[@]}" big.wfm big.isf cutbig.wfm; do
        for k in csv isf raw json; do
            # Standard input and output.
            add convert "\$V convert -t $k -o - - < \"\$IN/$f\""
            add convert "\$V convert -t $k -o out.$k - < \"\$IN/$f\""
            add convert "cp \"\$IN/$f\" . && \$V convert -t $k -o - $f"
            add convert "mkdir o && \$V convert -v -t $k -o o - < \"\$IN/$f\""
        done
        # The kind from the extension of -o FILE; folders.
        add convert "cp \"\$IN/$f\" . && \$V convert -o x.npy $f && \$V convert -o x.asc $f; \$V convert -o x.txt $f"
        add convert "cp \"\$IN/$f\" . && mkdir o && \$V convert -v -t svg -o o $f && \$V convert -t svg -o new/ $f"
        add convert "cp \"\$IN/$f\" . && \$V convert -t mat -o deep/er/ $f; \$V convert -t mat -o missing/x.mat $f"
    done
    # Large records formatted on one thread by the old build and on three by
    # the new, alone and as jobs that share the threads.
    for f in big.wfm big.wf1 big.isf cutbig.wfm cutbig.isf cut1048800-big.wf1; do
        for k in "${kinds[@]}"; do
            add convert "cp \"\$IN/$f\" . && VELTRANE_THREADS=\$THREADS \$V convert -t $k $f"
        done
    done
    add convert "cp \"\$IN\"/{big.wfm,big.wf1,big.isf,s7.wfm} . && VELTRANE_THREADS=\$THREADS \$V convert -j 4 -t csv -o out/ big.wfm big.wf1 big.isf s7.wfm"
    add convert "cp \"\$IN\"/{big.wfm,big.wf1} . && VELTRANE_THREADS=\$THREADS \$V convert -j 2 -t ascii --bits 8 -o - big.wfm big.wf1"
    # Many inputs at once, on 1 and 4 jobs, quiet and verbose, into a
    # folder, with failures among them.
    all="${few[*]} ${bad[*]}"
    for j in "-j 1" "-j 4" "-j 2 -q" "-j 4 -v" "-v -q" ""; do
        for k in csv wav isf wfm mathcad; do
            add convert "cp \"\$IN\"/{${all// /,}} . 2> /dev/null; \$V convert $j -t $k $all"
            add convert "cp \"\$IN\"/{${all// /,}} . 2> /dev/null; \$V convert $j -t $k -o out/ $all"
        done
        # -r over the tree, beside and into another tree; not -r over it.
        add convert "cp -r \"\$TREE\" tree && \$V convert -r $j -t json tree"
        add convert "cp -r \"\$TREE\" tree && \$V convert -r $j -t sr -o out/ tree; \$V convert -r $j -t sr -o out/ tree"
        add convert "cp -r \"\$TREE\" tree && \$V convert -r $j -t isf -o out/ tree/a tree/c/sine.wfm"
        add convert "cp -r \"\$TREE\" tree && \$V convert $j -t csv tree"
    done
    # -f over existing outputs: made by the build, stale, read-only, folders.
    for k in "${kinds[@]}"; do
        e=$k
        case $k in ascii) e=asc ;; mathcad) e=dat ;; esac
        for f in s7.wfm i1000.isf; do
            b=${f%.*}
            add convert "cp \"\$IN/$f\" . && \$V convert -t $k $f > /dev/null 2>&1; \$V convert -t $k $f; \$V convert -f -t $k $f"
            add convert "cp \"\$IN/$f\" . && echo stale > $b.$e && \$V convert -t $k $f; \$V convert -v -f -t $k $f"
            add convert "cp \"\$IN/$f\" . && echo stale > $b.$e && chmod 444 $b.$e && \$V convert -f -t $k $f"
            add convert "cp \"\$IN/$f\" . && mkdir $b.$e && \$V convert -f -t $k $f"
        done
    done
    add convert "cp -r \"\$TREE\" tree && \$V convert -r -t csv tree > /dev/null 2>&1; \$V convert -r -t csv tree; \$V convert -r -f -j 4 -t csv tree"
    # The line's mistakes.
    for line in "" "-t" "-t csv" "-t nope s7.wfm" "-t CSV s7.wfm" "s7.wfm" "-o x.csv" "-t csv -j 0 s7.wfm" \
        "-t csv -j 1025 s7.wfm" "-t csv -j x s7.wfm" "-t csv -j 1024 s7.wfm" "-t csv -o" "-t csv -" "-t csv -o x.csv s7.wfm i7.isf" \
        "-t csv --frobnicate s7.wfm" "-x s7.wfm" "-t csv -o - s7.wfm i7.isf" "--help" "-h" "-t csv -- s7.wfm" \
        "-t csv -- -s7.wfm" "--to=csv s7.wfm" "--to csv --output=o/ s7.wfm" "-rfv -t csv s7.wfm" "-t csv -t npy s7.wfm" \
        "-t csv -o a/ -o b/ s7.wfm" "-t csv - -" "-t csv -o - - -" "--bits=8 -t raw s7.wfm" "-t raw --bits=9 s7.wfm" \
        "-t csv --merge" "-t csv s7.wfm s7.wfm" "-t csv ./s7.wfm s7.wfm"; do
        add convert "cp \"\$IN\"/{s7.wfm,i7.isf} . && \$V convert $line"
    done
fi

if wants merge; then
    # 2 and 3 inputs of every merged kind, to a file and to stdout; inputs of
    # different lengths, kinds and timing; failures among them.
    sets=("s1000.wfm c1000.wfm" "s1000.wfm c1000.wfm e1000.wf1" "i1000.isf j1000.isf k1000.isf" "s7.wfm s7.wfm"
          "s1000.wfm i1000.isf" "s7.wfm s1000.wfm" "s1000.wfm e1000.wf1 i7.isf" "sine.wfm burst.wf1 capture.isf"
          "s65537.wfm c65537.wfm" "s1.wfm i1.isf" "s1000.wfm cut100-s1000.wfm" "s1000.wfm absent.wfm"
          "big.wfm big.wfm" "big.wfm big.wf1" "s1000.wfm" "s1000.wfm cut625-e1000.wf1 c1000.wfm")
    for set in "${sets[@]}"; do
        for k in "${merged[@]}" isf raw; do
            add merge "cp \"\$IN\"/{${set// /,},x} . 2> /dev/null; \$V convert --merge -t $k -o merged.$k $set"
            add merge "cp \"\$IN\"/{${set// /,},x} . 2> /dev/null; \$V convert --merge -t $k -o - $set"
        done
        add merge "cp \"\$IN\"/{${set// /,},x} . 2> /dev/null; VELTRANE_THREADS=\$THREADS \$V convert --merge -t csv -o - $set"
        add merge "cp \"\$IN\"/{${set// /,},x} . 2> /dev/null; \$V convert --merge -o m.npy $set; \$V convert --merge -o m.npy $set; \$V convert -f --merge -o m.npy $set"
    done
    for line in "--merge -t csv s1000.wfm c1000.wfm" "--merge -t csv -o out/ s1000.wfm c1000.wfm" \
        "--merge -t csv --no-header -o - s1000.wfm c1000.wfm" "--merge -t csv -o - -j 4 -v s1000.wfm c1000.wfm" \
        "--merge -t wav --bits 8 -o - s1000.wfm c1000.wfm" "--merge -t csv -o - - s1000.wfm" \
        "--merge -t sr -q -o m.sr s1000.wfm c1000.wfm" "--merge -r -t json -o - tree"; do
        add merge "cp \"\$IN\"/{s1000.wfm,c1000.wfm} . && cp -r \"\$TREE\" tree && \$V convert $line < s1000.wfm"
    done
fi

if wants info; then
    for f in "${inputs[@]}" absent.wfm; do
        add info "cp \"\$IN/$f\" . 2> /dev/null; \$V info $f; \$V info --json $f"
    done
    for f in "${few[@]}" "${bad[@]}" big.wfm cutbig.isf; do
        add info "\$V info - < \"\$IN/$f\"; \$V info --json - < \"\$IN/$f\"; \$V info --table - < \"\$IN/$f\""
        add info "\$V info --measure - < \"\$IN/$f\"; \$V info --measure --json - < \"\$IN/$f\""
    done
    all="${few[*]} ${bad[*]}"
    for line in "$all" "--json $all" "--table $all" "-r tree" "-r --json tree" "--json -r tree s7.wfm" "tree" \
        "-r tree/a/b/K7.Isf tree/c" "" "--help" "-h" "--jsonx s7.wfm" "-r" "-- s7.wfm" "--json -- -x" "- -" \
        "-r tree tree" "--table" "--table -r tree" "--table --json s7.wfm" "--measure $all" \
        "--measure --json $all" "--measure --table -r tree"; do
        add info "cp \"\$IN\"/{${all// /,}} . 2> /dev/null; cp -r \"\$TREE\" tree; \$V info $line < \"\$IN/s7.wfm\""
    done
fi

# example BUILD LETTER: the library example built against BUILD's library,
# installed into a prefix of its own; prints why when it cannot be.
example() {
    local build=$1 letter=$2 prefix=$work/prefix-$2 manifest=$1/install_manifest.txt kept=
    [ -e "$manifest" ] && kept=1
    if ! timeout 600 cmake --install "$build" --prefix "$prefix" > "$work/install-$letter.log" 2>&1; then
        echo "cannot install $build: $(tail -n 1 "$work/install-$letter.log")"
        return 1
    fi
    # The install leaves its list of files in the build folder: take it away
    # again, so that the build is as it was.
    [ -n "$kept" ] || rm -f "$manifest"
    if ! { timeout 600 cmake -S "$(dirname "$tools")/examples/library" -B "$work/example-$letter" \
               -DCMAKE_PREFIX_PATH="$prefix" && timeout 600 cmake --build "$work/example-$letter"; } > "$work/example-$letter.log" 2>&1; then
        echo "cannot build the example against $build: $(grep -m 1 -i error "$work/example-$letter.log")"
        return 1
    fi
}
if wants library; then
    if why=$(example "$old" a) && why=$(example "$new" b); then
        for f in "${inputs[@]}" absent.wfm; do
            add library "cp \"\$IN/$f\" . 2> /dev/null; mkdir out && VELTRANE_THREADS=\$THREADS \$EX $f out"
        done
        add library "\$EX; \$EX one; \$EX s7.wfm out extra"
        add library "cp \"\$IN/s7.wfm\" . && \$EX s7.wfm missing"
        add library "cp \"\$IN/s7.wfm\" . && mkdir out && touch out/waveform.csv && \$EX s7.wfm out"
    else
        missing+=("library: $why")
    fi
fi

if wants python; then
    # The folder of the module: python/ in the build, or wherever it lands;
    # the folder above the package veltrane/, or that of a build's module
    # veltrane.*.so from before the package.
    module() {
        local found
        found=$(find "$1" \( -name CMakeFiles -o -name _CPack_Packages \) -prune -o \
            \( -path '*/veltrane/__init__.py' -o -name 'veltrane*.so' \) -print | LC_ALL=C sort | head -n 1)
        case "$found" in
            */veltrane/__init__.py) dirname "$(dirname "$found")" ;;
            ?*) dirname "$found" ;;
            *) return 1 ;;
        esac
    }
    if old_module=$(module "$old") && new_module=$(module "$new"); then
        for f in "${inputs[@]}"; do
            add python "cp \"\$IN/$f\" . && \"\$PYTHON\" \"\$TOOLS/compare_python.py\" read $f"
        done
        for f in "${few[@]}" "${bad[@]}" big.wfm cutbig.wfm; do
            for s in blocks convert options errors paths; do
                add python "cp \"\$IN/$f\" . 2> /dev/null; VELTRANE_THREADS=\$THREADS \"\$PYTHON\" \"\$TOOLS/compare_python.py\" $s $f"
            done
        done
        all="${few[*]} ${bad[*]}"
        add python "cp \"\$IN\"/{${all// /,}} . 2> /dev/null; \"\$PYTHON\" \"\$TOOLS/compare_python.py\" many $all"
        add python "cp -r \"\$TREE\" tree && \"\$PYTHON\" \"\$TOOLS/compare_python.py\" tree tree"
        add python "\"\$PYTHON\" \"\$TOOLS/compare_python.py\" tree absent"
    else
        missing+=("python: a build without the Python module (configure it with -DVELTRANE_PYTHON=ON)")
    fi
fi

cd "$work"
total=$(wc -l < "$cases")
results=$work/faces.txt
if [ "$total" -gt 0 ]; then
    # Large cases first (the big inputs), then batches of 20 to spread the load.
    { grep -n 'big' "$cases" | cut -d: -f1; grep -vn 'big' "$cases" | cut -d: -f1; } |
        COMPARE_WORK=$work COMPARE_OLD=$old COMPARE_NEW=$new COMPARE_OLD_MODULE=${old_module:-$old/python} \
        COMPARE_NEW_MODULE=${new_module:-$new/python} xargs -P "${COMPARE_JOBS:-8}" -n 20 "$self" --run > "$results" 2> "$work/xargs.err" ||
        missing+=("a batch of cases stopped short (its counts are missing): $(tr '\n' ' ' < "$work/xargs.err")")
else
    : > "$results"
fi
if [ -n "${COMPARE_TRANSCRIPT:-}" ]; then
    cat "$COMPARE_TRANSCRIPT".* > "$COMPARE_TRANSCRIPT" 2> /dev/null || true
    rm -f "$COMPARE_TRANSCRIPT".*
fi
grep '^differs:' "$results" || true
for why in "${missing[@]}"; do
    echo "differs: $why"
done
failed=${#missing[@]}
for part in $parts; do
    compared=$(awk -v p="$part" '$1 == "runs" && $2 == p { n += $3 } END { print n + 0 }' "$results")
    differed=$(grep -c "^differs: $part:" "$results" || true)
    failed=$((failed + differed))
    echo "$part: compared $compared runs; differed: $differed"
done
[ "$failed" -eq 0 ]
