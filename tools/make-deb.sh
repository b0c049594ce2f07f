#!/usr/bin/env bash
# Builds the Debian package qinghe_<version>_<arch>.deb from a clean clone of HEAD (so nothing
# uncommitted slips in) and leaves it in OUT_DIR (default: dist/). Prints the package's path.
#
#   tools/make-deb.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-dist}")
./tools/install-deps.sh >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The committed tree only; git archive, unlike a clone, does not mind who owns the checkout.
mkdir "$work/src"
git archive --format=tar HEAD | tar -x -C "$work/src"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQINGHE_TESTS=OFF \
    ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"} >&2
cmake --build "$work/build" >&2
(cd "$work/build" && cpack -G DEB >&2)
mkdir -p "$out"
deb=$(ls "$work/build"/qinghe_*.deb)
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
