#!/usr/bin/env bash
# Builds with AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer and runs every
# test offscreen. The benchmark program is built with them and never run here (timings under
# sanitizers say nothing), so that it keeps compiling against the libraries it measures. Before
# the build it checks that the install list covers everything the build and the tests use, that
# no connect lacks a context object, and that every source is laid out as clang-format says;
# after it, that clazy's Qt checks find nothing, and that the Debian package builds from a clean
# clone, installs, starts and removes cleanly (tools/check-deb.sh; it installs and removes the
# package qinghe, so QINGHE_SKIP_PACKAGE=1 skips it on a computer where the package is in use).
# The store's tests run a second time against a private PostgreSQL (tools/test-server.sh), started
# here for the whole run and stopped at the end whatever happens; a server that cannot start fails
# the run.
# Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"

# Runs a check's own test, showing its output only when it fails.
quiet() {
    local out
    if ! out=$("$@" 2>&1); then
        echo "$out" >&2
        return 1
    fi
}

./tools/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQINGHE_SANITIZE=ON -DQINGHE_WERROR=ON \
    -DQINGHE_BENCH=ON >/dev/null
./tools/check-deps.sh build-test
quiet ./tools/check-deps-test.sh build-test
./tools/check-connects.sh
quiet ./tools/check-connects-test.sh
./tools/check-format.sh
cmake --build build-test
./tools/check-clazy.sh build-test
[ "${QINGHE_SKIP_PACKAGE:-}" = 1 ] || ./tools/check-deb.sh
server=$(mktemp -d /tmp/qinghe-pg.XXXXXX)
tools=$(pwd)/tools
trap '"$tools/test-server.sh" stop "$server"' EXIT
QINGHE_TEST_SERVER=$(./tools/test-server.sh start "$server")
export QINGHE_TEST_SERVER
cd build-test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@"
