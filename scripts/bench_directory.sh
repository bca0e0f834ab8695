#!/usr/bin/env bash
# Speed of the speed test and the batch conversion over a directory of at
# least 1,000 real pictures: under Wine on the real main window, and
# natively with the same loader and .bmp writer on the host window seam,
# so that the cost of the Windows layer shows. A benchmark, not a test.
#   scripts/bench_directory.sh [CORPUS [COUNT [ROUNDS]]]
# CORPUS defaults to ../shared/corpus; its pictures (the odd folder left
# out) are copied round after round under numbered names until COUNT
# (default 1000) are there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$root/../shared/corpus}
count=${2:-1000}
rounds=${3:-3}
[ -d "$corpus" ] || { echo "no corpus at $corpus"; exit 1; }
"$root/scripts/setup.sh"

bench=$root/build/bench
windows=$root/build/windows
cmake -S "$root" -B "$bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXMOOR_BENCH=ON >/dev/null
cmake --build "$bench" --target pixmoor_directory_bench >/dev/null
cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$windows" --target pixmoor_directory_bench >/dev/null

work=$(mktemp -d /tmp/pixmoor_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pictures" "$work/bmp"
mapfile -t sources < <(find "$corpus" -mindepth 2 -type f ! -path "*/odd/*" | sort)
[ "${#sources[@]}" -gt 0 ] || { echo "no files in $corpus"; exit 1; }
made=0
while [ "$made" -lt "$count" ]; do
    for source in "${sources[@]}"; do
        cp "$source" "$work/pictures/$(printf %05d "$made")_$(basename "$source")"
        made=$((made + 1))
        [ "$made" -ge "$count" ] && break
    done
done
echo "== $made files copied from ${#sources[@]} files of $corpus"

echo "== native: loader and .bmp writer on the host window seam"
"$bench/pixmoor_directory_bench" "$work/pictures" "$work/bmp" "$rounds"

echo "== Wine: the speed test and the batch conversion on the real main window"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A prefix with a stored run count: not a first run, so the start-up
# question stays away.
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    source "$0"
    wine_prefix_new
    timeout 900 wine "$1" "$(winepath -w "$2")" "$3" | tr -d "\r"
    status=$?
    wineserver -k >/dev/null 2>&1
    exit $status' "$root/tests/wine_prefix.sh" "$windows/pixmoor_directory_bench.exe" "$work/pictures" "$rounds"
