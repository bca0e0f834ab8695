#!/usr/bin/env bash
# Builds Pixmoor's web page (the portable core compiled to WebAssembly by
# Debian's emscripten, with the page's HTML, CSS and script) into
# build/web/site and serves it on 127.0.0.1, port 8420 or
# $PIXMOOR_WEB_PORT, printing the address. Installs what is missing first.
#   scripts/web.sh           build and serve
#   scripts/web.sh --build   build only (the folder can go to any static web server)
set -euo pipefail
case "${1:-}" in
"" | --build) ;;
-h | --help)
    echo "usage: scripts/web.sh [--build]"
    echo "Builds Pixmoor's web page into build/web/site and serves it on http://127.0.0.1:8420/"
    echo "(or the port \$PIXMOOR_WEB_PORT names); Ctrl+C stops the server."
    echo "  --build     build only: the folder can go to any static web server"
    echo "  -h, --help  this text"
    exit 0 ;;
*) echo "web: unknown argument $1 (try scripts/web.sh --help)" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
web=$root/build/web
# Debian's emscripten runs its optimizer on Debian's node, which finds the
# optimizer's modules there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$web"
emcmake cmake -S "$root" -B "$web" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$web/configure.log" 2>&1 ||
    { cat "$web/configure.log"; exit 1; }
cmake --build "$web" >"$web/build.log" 2>&1 || { tail -40 "$web/build.log"; exit 1; }
[ "${1:-}" = "--build" ] && { echo "web: built in $web/site"; exit 0; }
exec python3 "$root/web/serve.py" "$web/site" "${PIXMOOR_WEB_PORT:-8420}"
