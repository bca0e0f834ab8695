#!/usr/bin/env bash
# Runs every libFuzzer target (or the ones named) for SECONDS each, under
# ASan and UBSan, seeded from tests/fuzz/seeds/<target>/.
#   scripts/fuzz.sh SECONDS [TARGET...]
# Findings land in build/fuzz/findings/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift || true
"$root/scripts/setup.sh"
build=${PIXMOOR_FUZZ_BUILD:-$root/build/fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXMOOR_FUZZ=ON >/dev/null
cmake --build "$build" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$root"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
status=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    seeds="$root/tests/fuzz/seeds/$target"
    [ -d "$seeds" ] || seeds=""
    echo "== $target for ${seconds}s"
    if ! "$build/$target" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 \
            -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" $seeds 2>"$build/$target.log"; then
        echo "$target: FINDING, see $findings and $build/$target.log"
        status=1
    fi
    grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$build/$target.log" | tail -2 || true
done
exit $status
