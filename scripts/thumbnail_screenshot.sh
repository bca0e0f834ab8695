#!/usr/bin/env bash
# Makes docs/thumbnails.png, the README's picture of a file manager's grid
# of thumbnails: Thunar on a virtual X display, over a folder of pictures
# (the bundled samples and, where the corpus folder is, one file of each of
# several formats), with Tumbler running pixmoor-thumbnail from a private
# prefix, in a private D-Bus session with a private HOME.
#   scripts/thumbnail_screenshot.sh [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/thumbnails.png}
program=$root/build/native/pixmoor-thumbnail
[ -x "$program" ] || { echo "build the native tree first (scripts/test.sh)"; exit 1; }
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd | head -1)
work=$(mktemp -d /tmp/pixmoor_shot_XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prefix/bin" "$work/home" "$work/Pictures"
cp "$program" "$work/prefix/bin/"
"$root/thumbnail/install_thumbnailer.sh" "$work/prefix" "$root/build/native/pixmoor.xml" >/dev/null 2>&1
cp "$root"/samples/*.pi? "$root"/samples/*.art "$root"/samples/pixmoor.mac "$work/Pictures/"
corpus=$root/../shared/corpus
for f in neo/bird2.neo spu/*.spu spc/bulb.spc tiny/rose.tny degas_elite_packed/landung.pc3 seq/duke.seq \
         mac/abydos.mac art/agentx.art stad/*.pac tiny/*.tn2 neo/*.neo; do
    for g in $corpus/$f; do [ -f "$g" ] && cp "$g" "$work/Pictures/" && break; done
done
# Thunar's window at 900 x 600, the icon view's thumbnails at their normal size.
mkdir -p "$work/home/.config/xfce4/xfconf/xfce-perchannel-xml"
cat >"$work/home/.config/xfce4/xfconf/xfce-perchannel-xml/thunar.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="thunar" version="1.0">
  <property name="last-window-width" type="int" value="900"/>
  <property name="last-window-height" type="int" value="600"/>
  <property name="last-side-pane" type="string" value="void"/>
  <property name="last-view" type="string" value="ThunarIconView"/>
  <property name="last-icon-view-zoom-level" type="string" value="THUNAR_ZOOM_LEVEL_150_PERCENT"/>
</channel>
XML
export HOME=$work/home XDG_DATA_DIRS=$work/prefix/share:/usr/share XDG_DATA_HOME=$work/home/.local/share
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
timeout 120 xvfb-run -a -s "-screen 0 900x600x24" dbus-run-session -- bash -c '
    "$1" >/dev/null 2>&1 &
    sleep 1
    thunar "$2" >/dev/null 2>&1 &
    thunar_pid=$!
    # Until every thumbnail Thunar asked for is in the cache.
    for _ in $(seq 60); do
        n=$(ls "$HOME/.cache/thumbnails/normal" 2>/dev/null | wc -l)
        [ "$n" -ge "$3" ] && break
        sleep 0.5
    done
    sleep 2
    import -window root "$4"
    kill $thunar_pid' bash "$tumblerd" "$work/Pictures" "$(ls "$work/Pictures" | wc -l)" "$out"
echo "screenshot: $out"
