#!/usr/bin/env bash
# Builds 青禾收支簿 in Release, installs it into its own folder and starts it there.
# The ledger ("db.mdb") and the lists ("info.ini") live in that folder, outside the build tree,
# so a rebuild or a `git clean` never touches them.
set -euo pipefail
cd "$(dirname "$0")"

prefix="${QINGHE_HOME:-$HOME/.local/share/qinghe}"
./tools/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQINGHE_TESTS=OFF >/dev/null
cmake --build build-release
cmake --install build-release --prefix "$prefix" >/dev/null
echo "青禾收支簿 is installed in $prefix (its data lives there too)."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting it under Xvfb (display :99)."
    Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    sleep 1
    export DISPLAY=:99
fi
cd "$prefix"
exec_status=0
./qinghe "$@" || exec_status=$?
exit $exec_status
