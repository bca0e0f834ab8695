#!/usr/bin/env bash
# Builds pixmoor-convert optimised (the core without sanitizers) and
# installs it as PREFIX/bin/pixmoor-convert, /usr/local by default.
# Installs what building needs first.
#   scripts/install.sh [PREFIX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
prefix=${1:-/usr/local}
build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target pixmoor-convert >/dev/null
sudo=""
mkdir -p "$prefix/bin" 2>/dev/null || true
[ -w "$prefix/bin" ] || sudo="sudo"
$sudo cmake --install "$build" --prefix "$prefix" >/dev/null
echo "install: $prefix/bin/pixmoor-convert"
