#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench and runs them offscreen. Generated ledgers are
# kept in build-bench/ledgers and reused by later runs. Extra arguments go to the benchmark
# program, e.g. --sizes=10000,100000 --reps=101, --layouts=by-date (or random; both by default),
# --slow-reps=5 (backup, restore, the exports and the ten-year range, which take up to seconds
# each) or Google Benchmark's own --benchmark_filter='pie/|startup'.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQINGHE_BENCH=ON -DQINGHE_TESTS=OFF >/dev/null
./tools/check-deps.sh build-bench
cmake --build build-bench --target qinghe_bench
QT_QPA_PLATFORM=offscreen ./build-bench/bench/qinghe_bench --ledgers=build-bench/ledgers "$@"
