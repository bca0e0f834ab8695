#!/usr/bin/env bash
# Opens a picture in Pixmoor under Wine: the given file, or a bundled
# sample when none is given. Installs what is missing and builds first.
#   scripts/open.sh [PICTURE]
# Pixmoor keeps its Wine prefix in build/wineprefix (or $WINEPREFIX). With
# no X display it runs on a virtual one and saves a screenshot instead.
# A prefix made here gets a stored run count, so the picture opens without
# the first-run question (File Associations stays on Ctrl+A).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
windows=$root/build/windows
cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$windows" --target Pixmoor >/dev/null

picture=${1:-$root/samples/pixmoor_low.pi1}
[ -e "$picture" ] || { echo "open: no such file: $picture"; exit 1; }
picture=$(cd "$(dirname "$picture")" && pwd)/$(basename "$picture")

export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
source "$root/tests/wine_prefix.sh"
if [ -n "${DISPLAY:-}" ]; then
    [ -d "$WINEPREFIX" ] || wine_prefix_new
    exec wine "$windows/Pixmoor.exe" "$(winepath -w "$picture")"
fi
shot=$root/build/pixmoor-screenshot.png
echo "open: no X display; running on a virtual one, screenshot in $shot"
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    source "$0"
    [ -d "$WINEPREFIX" ] || wine_prefix_new
    wine "$1" "$(winepath -w "$2")" & pid=$!
    sleep 6
    import -window root "$3"
    kill $pid; wineserver -k' "$root/tests/wine_prefix.sh" "$windows/Pixmoor.exe" "$picture" "$shot"
