#!/usr/bin/env bash
# The Explorer thumbnail handler under Wine, used the way Explorer uses it.
# In a fresh 64-bit prefix: regsvr32 registers the DLL; every extension's
# handler key names its class, with ThreadingModel Apartment; a key another
# program wrote stays as it was. thumbnail_host.exe then makes the
# thumbnail of every picture through CoCreateInstance, a file stream and
# GetThumbnail, and the pixels must equal those of the freedesktop
# thumbnailer (pixmoor-thumbnail of the native build); then the same from 8
# threads at once, each in its own apartment, with equal results; the calls
# a careless host makes must fail with an error code. Finally
# regsvr32 /u must remove every key it wrote and nothing else.
#   tests/thumbnail/test_windows_thumbnails.sh DLL HOST ARCH
# ARCH: x86_64 or i686 (a 32-bit DLL registers through the 32-bit regsvr32
# of the 64-bit prefix). Environment: PIXMOOR_NATIVE_BUILD (its
# pixmoor-thumbnail), PIXMOOR_SAMPLES, PIXMOOR_CORPUS (used when present).
set -uo pipefail
export PIXMOOR_TEST_DIR=$(cd "$(dirname "$0")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
dll=${1:?usage: test_windows_thumbnails.sh DLL HOST ARCH}
host=${2:?}
arch=${3:?}
linux_thumbnailer=${PIXMOOR_NATIVE_BUILD:?}/pixmoor-thumbnail
[ -x "$linux_thumbnailer" ] || { echo "no $linux_thumbnailer: build the native tree first"; exit 1; }
size=256
clsid='{6B1D7E4A-3C52-4F0E-9A7D-2E5B8C41F903}'
shellex='ShellEx\{e357fccd-a995-4576-b01f-234630154e96}'

work=$(mktemp -d /tmp/pixmoor_winthumb_XXXXXX)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$work/bin" "$work/win" "$work/linux"
cp "$dll" "$host" "$work/bin/"
dllw="Z:${work//\//\\}\\bin\\$(basename "$dll")"
hostw="Z:${work//\//\\}\\bin\\$(basename "$host")"
if [ "$arch" = x86_64 ]; then
    regsvr32='regsvr32'
    view='/reg:64'
else
    regsvr32='C:\windows\syswow64\regsvr32.exe'
    view='/reg:32'
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The pictures: the samples, and the corpus files when it is there.
list=$work/files.txt
ls "${PIXMOOR_SAMPLES:?}"/*.pi? "$PIXMOOR_SAMPLES"/*.art "$PIXMOOR_SAMPLES"/*.mac >"$work/unix.txt"
if [ -n "${PIXMOOR_CORPUS:-}" ] && [ -d "$PIXMOOR_CORPUS" ]; then
    find "$PIXMOOR_CORPUS" -type f ! -name '*.md' ! -name '*.tsv' | sort >>"$work/unix.txt"
else
    echo "corpus folder absent: only the samples are used"
fi
sed -e 's|/|\\|g' -e 's|^|Z:|' "$work/unix.txt" >"$list"
listw="Z:${list//\//\\}"

run_wine() {
    timeout 300 xvfb-run -a -s "-screen 0 800x600x24" bash -c '
        wineboot -i >/dev/null 2>&1 || exit 90
        "$@"
        status=$?
        wineserver -k >/dev/null 2>&1
        exit $status' bash "$@"
}

# A handler another program registered for .ce3, and Pixmoor's own file
# association of .pi1: both must come through registering and unregistering.
other='{11111111-2222-3333-4444-555555555555}'
cat >"$work/steps.sh" <<STEPS
set -uo pipefail
wine reg add 'HKCR\\.ce3\\$shellex' /ve /d '$other' /f $view >/dev/null 2>&1 || echo "step: could not prepare .ce3"
wine reg add 'HKCR\\.pi1' /ve /d 'Atari Image' /f $view >/dev/null 2>&1 || echo "step: could not prepare .pi1"
wine '$regsvr32' /s '$dllw'; echo "register \$?"
wine '$hostw' keys .pi1 .pi2 .pi3 .pc1 .neo .ani .tny .tn4 .spu .spc .sps .spx .art .doo .mur .seq .asb .mac .img .iff .lbm .pac .ca1 .ic1 .pcs .mpp .pbx .sc0 .cl1 .pg2 .ce1 .ce3 .pak .icn .bl1 .bl2 .bl3 | tr -d '\r' >'$work/keys.txt'
wine reg query 'HKCR\\CLSID\\$clsid\\InprocServer32' /v ThreadingModel $view 2>/dev/null | tr -d '\r' | grep -o 'REG_SZ.*' >'$work/threading.txt'
wine '$hostw' dump $size 'Z:${work//\//\\}\\win' '$listw' | tr -d '\r' >'$work/dump.txt'; echo "dump \$?"
wine '$hostw' misuse "\$(head -1 '$list')" | tr -d '\r' >'$work/misuse.txt'; echo "misuse \$?"
wine '$hostw' threads $size 8 '$listw' | tr -d '\r' >'$work/threads.txt'; echo "threads \$?"
wine '$regsvr32' /u /s '$dllw'; echo "unregister \$?"
wine '$hostw' keys .pi1 .pi2 .neo .seq .mac .img .ce1 .ce3 | tr -d '\r' >'$work/keys_after.txt'
wine reg query 'HKCR\\CLSID\\$clsid' $view >/dev/null 2>&1; echo "class \$?"
wine reg query 'HKCR\\.pi1' /ve $view 2>/dev/null | tr -d '\r' | grep -o 'REG_SZ.*' >'$work/pi1_after.txt'
wine reg query 'HKCR\\.pi2' $view >/dev/null 2>&1; echo "pi2key \$?"
STEPS
run_wine bash "$work/steps.sh" >"$work/steps.log" 2>&1
status=$?
cat "$work/steps.log"
[ $status -eq 90 ] && { echo "FAIL: wineboot could not make a prefix"; exit 1; }
grep -q '^register 0$' "$work/steps.log" || fail "regsvr32 did not register the DLL"
grep -q '^unregister 0$' "$work/steps.log" || fail "regsvr32 /u did not unregister the DLL"
grep -q '^step:' "$work/steps.log" && fail "the registry could not be prepared"

# Registered: every extension names the class, except .ce3, which keeps
# the other program's handler.
while read -r ext named; do
    if [ "$ext" = .ce3 ]; then
        [ "$named" = "$other" ] || fail ".ce3's handler was replaced by $named"
    else
        [ "$named" = "$clsid" ] || fail "$ext names $named"
    fi
done <"$work/keys.txt"
[ "$(wc -l <"$work/keys.txt")" -eq 37 ] || fail "keys: $(cat "$work/keys.txt")"
grep -q 'REG_SZ *Apartment' "$work/threading.txt" || fail "ThreadingModel: $(cat "$work/threading.txt")"

# Every thumbnail equals the Linux thumbnailer's.
n=0
while IFS= read -r file; do
    "$linux_thumbnailer" $size "$file" "$work/linux/$n.png" 2>/dev/null
    n=$((n + 1))
done <"$work/unix.txt"
grep '^fault' "$work/dump.txt" && fail "the handler's bitmaps failed a check"
python3 - "$work/unix.txt" "$work/win" "$work/linux" "$work/dump.txt" <<'PY' || fail "the two thumbnailers differ"
import os, sys
sys.path.insert(0, os.environ['PIXMOOR_TEST_DIR'])
from png_rgb import read_png
names = open(sys.argv[1]).read().splitlines()
win, linux = sys.argv[2], sys.argv[3]
# A file whose extension has no handler key gets no thumbnail in Explorer
# (the class is not registered for it), as a packed picture under a name of
# its own: the Linux thumbnailer, asked directly, still makes one.
unregistered = set()
for line in open(sys.argv[4]).read().splitlines():
    parts = line.split()
    if len(parts) == 3 and parts[0] == 'refused' and parts[2].lower() == '0x80040154':
        unregistered.add(int(parts[1]))
def ppm(path):
    data = open(path, 'rb').read()
    parts = data.split(b'\n', 3)
    w, h = map(int, parts[1].split())
    return w, h, parts[3]
bad = made = 0
for i, name in enumerate(names):
    w, l = os.path.join(win, '%d.ppm' % i), os.path.join(linux, '%d.png' % i)
    if i in unregistered:
        continue
    if os.path.exists(w) != os.path.exists(l):
        print('%s: %s' % (name, 'only Windows made a thumbnail' if os.path.exists(w) else 'only Linux made a thumbnail'))
        bad += 1
    elif os.path.exists(w):
        made += 1
        if ppm(w) != read_png(l):
            print('%s: the thumbnails differ' % name)
            bad += 1
print('%d files, %d thumbnails on both sides, %d differences' % (len(names), made, bad))
sys.exit(1 if bad or not made else 0)
PY
grep -q '^misuse refused$' "$work/misuse.txt" || fail "misuse: $(cat "$work/misuse.txt")"
grep -q '^threads equal$' "$work/threads.txt" || fail "threads: $(cat "$work/threads.txt" | head -20)"
grep -q '^threads 0$' "$work/steps.log" || fail "the threads run failed"
tail -2 "$work/threads.txt"

# Unregistered: the class and every key it wrote are gone, the others stay.
while read -r ext named; do
    if [ "$ext" = .ce3 ]; then
        [ "$named" = "$other" ] || fail ".ce3's other handler is gone after unregistering"
    else
        [ "$named" = none ] || fail "$ext still names $named"
    fi
done <"$work/keys_after.txt"
grep -q '^class 1$' "$work/steps.log" || fail "the class key is still there"
grep -q 'REG_SZ *Atari Image' "$work/pi1_after.txt" || fail ".pi1's association is gone: $(cat "$work/pi1_after.txt")"
grep -q '^pi2key 1$' "$work/steps.log" || fail "the .pi2 key the DLL made is still there"

[ $failures -eq 0 ] && echo "windows thumbnails: all checks held" || echo "$failures failures"
[ $failures -eq 0 ]
