#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What the gathered writes gain: the Release build (A) against a build of
# the same sources in which every piece of output goes to fwrite on its own
# (B, VELTRANE_PLAIN_WRITES), with bench/ab.sh, on the conversions of large
# records that use them. The outputs go to a directory under build/ (the
# file system the sources are on), to tmpfs (/dev/shm) and to /dev/null,
# unless --dest says otherwise; the other options are bench/ab.sh's.
#
#   bench/gathered_writes.sh [--build DIR] [bench/ab.sh options]
#
# DIR is the Release build (default: build/release); B is built in
# build/plain-writes.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build/release"
pass=()
dest_given=0
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$(cd "$2" && pwd); shift ;;
        --dest) dest_given=1; pass+=("$1" "$2"); shift ;;
        *) pass+=("$1") ;;
    esac
    shift
done
plain="$repo/build/plain-writes"

echo "building $plain ..." >&2
cmake -S "$repo" -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF \
    -DCMAKE_CXX_FLAGS=-DVELTRANE_PLAIN_WRITES > /dev/null
cmake --build "$plain" -j4 --target veltrane wfmgen > /dev/null

if [ "$dest_given" = 0 ]; then
    mkdir -p "$repo/build/gathered-writes"
    pass+=(--dest "$repo/build/gathered-writes" --dest /dev/shm --dest null)
fi
trap 'rm -rf "$repo/build/gathered-writes"' EXIT
"$repo/bench/ab.sh" "${pass[@]}" "$build" "$plain"
