#!/usr/bin/env bash
# The freedesktop thumbnailer under a real thumbnail service: Tumbler in a
# private D-Bus session with a private HOME. The thumbnailer's files are
# installed into a private prefix by thumbnail/install_thumbnailer.sh; gio
# must give every picture its type, Tumbler must list the types, and the
# thumbnails Tumbler stores in ~/.cache/thumbnails must be the thumbnailer's
# own pixels.
#   tests/thumbnail/test_tumbler.sh PIXMOOR-THUMBNAIL PIXMOOR.XML
# PIXMOOR_CORPUS: the corpus folder (its pictures are queued when present);
# PIXMOOR_SAMPLES: the bundled samples (always queued).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=${1:?usage: test_tumbler.sh PIXMOOR-THUMBNAIL PIXMOOR.XML}
package=${2:?usage: test_tumbler.sh PIXMOOR-THUMBNAIL PIXMOOR.XML}
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -1)
[ -x "$tumblerd" ] || { echo "tumblerd is not installed"; exit 1; }

work=$(mktemp -d /tmp/pixmoor_tumbler_XXXXXX)
trap '[ -n "${PIXMOOR_KEEP:-}" ] || rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -p "$prefix/bin" "$work/home" "$work/pictures"
cp "$program" "$prefix/bin/pixmoor-thumbnail"
"$root/thumbnail/install_thumbnailer.sh" "$prefix" "$package" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
grep -q "^install: $prefix/share/thumbnailers/pixmoor.thumbnailer" "$work/install.log"

export HOME=$work/home
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
export XDG_DATA_HOME=$HOME/.local/share
export XDG_DATA_DIRS=$prefix/share:/usr/share

# The pictures, copied so that their paths are private and writable names.
cp "${PIXMOOR_SAMPLES:?}"/*.pi? "$PIXMOOR_SAMPLES"/*.art "$PIXMOOR_SAMPLES"/*.mac "$work/pictures/"
if [ -n "${PIXMOOR_CORPUS:-}" ] && [ -d "$PIXMOOR_CORPUS" ]; then
    (cd "$PIXMOOR_CORPUS" && find . -type f ! -name '*.md' ! -name '*.tsv' -print0 |
        while IFS= read -r -d '' f; do
            mkdir -p "$work/pictures/$(dirname "$f")"
            cp "$f" "$work/pictures/$f"
        done)
else
    echo "corpus folder absent: only the samples are queued"
fi

timeout 270 dbus-run-session -- python3 "$here/tumbler_check.py" "$tumblerd" "$prefix" "$work/pictures" "$package"
