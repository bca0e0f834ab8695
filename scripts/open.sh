#!/usr/bin/env bash
# Opens a picture in Pixmoor under Wine: the given file, or a bundled
# sample when none is given. Installs what is missing and builds first.
#   scripts/open.sh [PICTURE]
# Pixmoor keeps its Wine prefix in build/wineprefix (or $WINEPREFIX); a new
# prefix gets a run count of 1, as a returning user has, so the first-run
# question does not come up. With no X display it runs on a virtual one and
# saves a screenshot of its window instead, to $PIXMOOR_SCREENSHOT (default
# build/pixmoor-screenshot.png); the README's picture is made this way.
set -euo pipefail
case "${1:-}" in
-h | --help)
    echo "usage: scripts/open.sh [PICTURE]"
    echo "Opens PICTURE in Pixmoor under Wine (a bundled sample without one), building it first."
    echo "Without an X display it saves a screenshot of the window to \$PIXMOOR_SCREENSHOT"
    echo "(build/pixmoor-screenshot.png) instead."
    echo "  -h, --help  this text"
    exit 0 ;;
esac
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
# A new prefix gets the run count stored (tests/wine_prefix.sh).
source "$root/tests/wine_prefix.sh"
if [ -n "${DISPLAY:-}" ]; then
    [ -d "$WINEPREFIX" ] || wine_prefix_new
    exec wine "$windows/Pixmoor.exe" "$(winepath -w "$picture")"
fi
shot=${PIXMOOR_SCREENSHOT:-$root/build/pixmoor-screenshot.png}
echo "open: no X display; running on a virtual one, screenshot in $shot"
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    source "$4"
    [ -d "$WINEPREFIX" ] || wine_prefix_new
    wine "$1" "$(winepath -w "$2")" & pid=$!
    # The main window, once it shows (its title starts with Pixmoor).
    window=""
    for _ in $(seq 60); do
        window=$(xdotool search --onlyvisible --name "^Pixmoor" 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.5
    done
    sleep 3
    if [ -n "$window" ]; then import -window "$window" -frame "$3" 2>/dev/null || import -window "$window" "$3"
    else import -window root "$3"; fi
    kill $pid; wineserver -k' open "$windows/Pixmoor.exe" "$picture" "$shot" "$root/tests/wine_prefix.sh"
