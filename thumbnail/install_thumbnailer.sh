#!/usr/bin/env bash
# Installs (or with --remove removes) the freedesktop thumbnailer's data
# files under PREFIX: the thumbnailer entry share/thumbnailers/
# pixmoor.thumbnailer, naming PREFIX/bin/pixmoor-thumbnail and every type of
# the MIME package, and the package share/mime/packages/pixmoor.xml (PACKAGE,
# the pixmoor.xml the build makes beside the programs). Then refreshes
# PREFIX/share/mime with update-mime-database where that exists. Says what
# it did, one line a file.
#   thumbnail/install_thumbnailer.sh PREFIX PACKAGE
#   thumbnail/install_thumbnailer.sh --remove PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
remove=0
if [ "${1:-}" = "--remove" ]; then
    remove=1
    shift
fi
usage="usage: install_thumbnailer.sh PREFIX PACKAGE | --remove PREFIX"
prefix=${1:?$usage}
entry=$prefix/share/thumbnailers/pixmoor.thumbnailer
package=$prefix/share/mime/packages/pixmoor.xml

if [ "$remove" -eq 1 ]; then
    for file in "$entry" "$package"; do
        if [ -e "$file" ]; then
            rm -f "$file"
            echo "removed: $file"
        fi
    done
else
    source=${2:?$usage}
    [ -f "$source" ] || { echo "install_thumbnailer.sh: no MIME package at $source" >&2; exit 1; }
    mkdir -p "$(dirname "$entry")" "$(dirname "$package")"
    # The types in the order the package gives them, each once.
    types=$(grep -o '<mime-type type="[^"]*"' "$source" | sed 's/.*type="\([^"]*\)"/\1/' | awk '!seen[$0]++' | tr '\n' ';')
    sed -e "s|@BINDIR@|$prefix/bin|g" -e "s|@MIMETYPES@|$types|" "$here/pixmoor.thumbnailer.in" >"$entry.new"
    mv "$entry.new" "$entry"
    echo "install: $entry"
    cp "$source" "$package.new"
    mv "$package.new" "$package"
    echo "install: $package"
fi
if command -v update-mime-database >/dev/null 2>&1; then
    update-mime-database "$prefix/share/mime"
    echo "update-mime-database: $prefix/share/mime"
fi
