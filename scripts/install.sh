#!/usr/bin/env bash
# Builds pixmoor-convert and the freedesktop thumbnailer pixmoor-thumbnail
# optimised (the core without sanitizers) and installs them under PREFIX,
# /usr/local by default: PREFIX/bin/pixmoor-convert, PREFIX/bin/
# pixmoor-thumbnail, their manual pages in PREFIX/share/man/man1, the
# thumbnailer entry PREFIX/share/thumbnailers/pixmoor.thumbnailer and the
# MIME package PREFIX/share/mime/packages/pixmoor.xml (then
# update-mime-database). Installs only what building them needs first (the
# compiler, CMake, Ninja and the libraries they link), not the Windows
# toolchain, Wine or the test tools that scripts/setup.sh brings. --remove
# takes all of it away again: the files, the MIME database it made and the
# folders it made (listed at install in PREFIX/share/pixmoor/folders).
usage() {
    cat <<'USAGE'
usage: scripts/install.sh [PREFIX]
       scripts/install.sh --remove [PREFIX]
Builds pixmoor-convert and pixmoor-thumbnail and installs them, their manual
pages, the thumbnailer entry and the MIME types under PREFIX (/usr/local by
default; ~/.local for yourself alone).
  --remove    take away what an install under PREFIX put there
  -h, --help  this text
USAGE
}
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
remove=0
case "${1:-}" in
-h | --help) usage; exit 0 ;;
--remove) remove=1; shift ;;
-*) echo "install: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }
prefix=${1:-/usr/local}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
record=$prefix/share/pixmoor/folders
# The folders an install may make, deepest first.
folders=("$prefix/share/man/man1" "$prefix/share/man" "$prefix/share/thumbnailers" "$prefix/share/mime/packages"
         "$prefix/share/mime" "$prefix/share/pixmoor" "$prefix/share" "$prefix/bin" "$prefix")

if [ "$remove" -eq 1 ]; then
    [ -w "$prefix" ] && [ ! -e "$prefix/bin" -o -w "$prefix/bin" ] && sudo=""
    made=()
    [ -f "$record" ] && mapfile -t made <"$record"
    for file in "$prefix/bin/pixmoor-convert" "$prefix/bin/pixmoor-thumbnail" \
                "$prefix/share/man/man1/pixmoor-convert.1" "$prefix/share/man/man1/pixmoor-thumbnail.1" "$record"; do
        if [ -e "$file" ]; then
            $sudo rm -f "$file"
            echo "removed: $file"
        fi
    done
    $sudo "$root/thumbnail/install_thumbnailer.sh" --remove "$prefix"
    # A MIME database that the install made holds nothing else once the
    # package is gone: its generated files go with it.
    for folder in "${made[@]}"; do
        if [ "$folder" = "$prefix/share/mime" ] && [ -d "$folder" ] &&
           [ -z "$(ls -A "$folder/packages" 2>/dev/null)" ]; then
            $sudo find "$folder" -mindepth 1 -maxdepth 1 ! -name packages -exec rm -rf {} +
            echo "removed: the MIME database in $folder"
        fi
    done
    for folder in "${folders[@]}"; do
        for mine in "${made[@]}"; do
            if [ "$folder" = "$mine" ] && [ -d "$folder" ] && [ -z "$(ls -A "$folder")" ]; then
                $sudo rmdir "$folder" && echo "removed: $folder/"
            fi
        done
    done
    exit 0
fi

# The folders that are not there yet, to be removed again with --remove.
made=()
for folder in "${folders[@]}"; do
    [ -d "$folder" ] || made+=("$folder")
done
mkdir -p "$prefix/bin" 2>/dev/null || true
[ -w "$prefix/bin" ] && sudo=""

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
echo "install: $prefix/share/man/man1/pixmoor-convert.1"
echo "install: $prefix/share/man/man1/pixmoor-thumbnail.1"
$sudo "$root/thumbnail/install_thumbnailer.sh" "$prefix" "$build/pixmoor.xml"
$sudo mkdir -p "$(dirname "$record")"
[ ${#made[@]} -eq 0 ] || printf '%s\n' "${made[@]}" | $sudo tee -a "$record" >/dev/null
$sudo touch "$record"
