#!/usr/bin/env bash
# Benchmarks pixmoor-convert (optimised, no sanitizers) against netpbm's
# converters on the files of ../shared/corpus repeated to at least 1,000:
# time per file on one core, scaling with -j, and PNG sizes picture by
# picture. A benchmark, not a test: it judges nothing and always runs whole.
#   scripts/bench_convert.sh [--copies-at-least N] [--jobs 1,2,4,...]
#   scripts/bench_convert.sh --containers [--repeat N]   (see bench_containers.sh)
# --instructions counts instead, under callgrind, the instructions of one
# conversion of the whole corpus to PNG by one worker (every process of
# it), and the PNGs' bytes; --before PROGRAM counts another build of the
# converter in the same run and prints the ratios.
#   scripts/bench_convert.sh --instructions [--before PROGRAM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --instructions ]; then
    shift
    before=
    if [ "${1:-}" = --before ]; then before=$2; shift 2; fi
    program=$root/build/native/pixmoor-convert
    [ -x "$program" ] || { echo "build the native tree first (cmake --build build/native)"; exit 1; }
    work=$(mktemp -d /tmp/pixmoor_convert_count_XXXXXX)
    trap 'rm -rf "$work"' EXIT
    count() {  # prints "instructions png-bytes" of one whole run
        rm -rf "$work/out" "$work"/cg.*
        valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/cg.%p" \
                 "$1" -r -j 1 --no-progress -o "$work/out" "$root/../shared/corpus" >/dev/null 2>"$work/log" || true
        local n b
        n=$(cat "$work"/cg.* | sed -n 's/^totals: //p' | awk '{s += $1} END {printf "%.0f\n", s}')
        b=$(find "$work/out" -name '*.png' -printf '%s\n' | awk '{s += $1} END {printf "%.0f\n", s}')
        echo "$n $b"
    }
    read -r after afterBytes < <(count "$program")
    echo "after:  $after instructions, PNGs $afterBytes bytes"
    if [ -n "$before" ]; then
        read -r was wasBytes < <(count "$before")
        echo "before: $was instructions, PNGs $wasBytes bytes"
        echo "after/before: instructions $(echo "$after / $was" | bc -l | cut -c1-5), PNG bytes $(echo "$afterBytes / $wasBytes" | bc -l | cut -c1-6)"
    fi
    exit 0
fi
"$root/scripts/setup.sh"
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXMOOR_BENCH=ON >/dev/null
cmake --build "$build" --target pixmoor-convert >/dev/null
corpus=$root/../shared/corpus
[ -d "$corpus" ] || { echo "bench_convert: no corpus at $corpus"; exit 1; }
# --containers: the corpus's disk images and archives instead (bench_containers.sh).
if [ "${1:-}" = --containers ]; then
    shift
    exec python3 "$root/tests/bench/container_bench.py" "$build/pixmoor-convert" "$corpus" "$@"
fi
exec python3 "$root/tests/bench/convert_bench.py" "$build/pixmoor-convert" "$corpus" "$@"
