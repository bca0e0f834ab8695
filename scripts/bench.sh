#!/usr/bin/env bash
# Builds and runs the decoder benchmarks (optimised, no sanitizers).
#   scripts/bench.sh [benchmark options, e.g. --benchmark_filter=Degas]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXMOOR_BENCH=ON >/dev/null
cmake --build "$build" >/dev/null
exec "$build/pixmoor_bench" "$@"
