#!/usr/bin/env bash
# Builds pixmoor-convert and the freedesktop thumbnailer pixmoor-thumbnail
# optimised (the core without sanitizers) and installs them under PREFIX,
# /usr/local by default: PREFIX/bin/pixmoor-convert, PREFIX/bin/
# pixmoor-thumbnail, the thumbnailer entry PREFIX/share/thumbnailers/
# pixmoor.thumbnailer and the MIME package PREFIX/share/mime/packages/
# pixmoor.xml (then update-mime-database). Installs only what building
# them needs first (the compiler, CMake, Ninja and the libraries they link),
# not the Windows toolchain, Wine or the test tools that scripts/setup.sh
# brings. --remove takes all of it away again.
#   scripts/install.sh [PREFIX]
#   scripts/install.sh --remove [PREFIX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
remove=0
if [ "${1:-}" = "--remove" ]; then
    remove=1
    shift
fi
prefix=${1:-/usr/local}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
mkdir -p "$prefix/bin" 2>/dev/null || true
[ -w "$prefix/bin" ] && sudo=""

if [ "$remove" -eq 1 ]; then
    for program in pixmoor-convert pixmoor-thumbnail; do
        if [ -e "$prefix/bin/$program" ]; then
            $sudo rm -f "$prefix/bin/$program"
            echo "removed: $prefix/bin/$program"
        fi
    done
    $sudo "$root/thumbnail/install_thumbnailer.sh" --remove "$prefix"
    exit 0
fi

packages=(cmake ninja-build g++ libpng-dev libgif-dev libdeflate-dev libarchive-dev shared-mime-info)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "install: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    root_sudo=""
    [ "$(id -u)" -eq 0 ] || root_sudo="sudo"
    $root_sudo apt-get update -q >/dev/null
    $root_sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXMOOR_CONVERTER_ONLY=ON >/dev/null
cmake --build "$build" --target pixmoor-convert pixmoor-thumbnail pixmoor_mime_package >/dev/null
$sudo cmake --install "$build" --prefix "$prefix" >/dev/null
echo "install: $prefix/bin/pixmoor-convert"
echo "install: $prefix/bin/pixmoor-thumbnail"
$sudo "$root/thumbnail/install_thumbnailer.sh" "$prefix" "$build/pixmoor.xml"
