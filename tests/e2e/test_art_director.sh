#!/usr/bin/env bash
# Pixmoor.exe started with an Art Director picture shows it with palette 0
# at once, then steps through its eight palettes: screenshots taken from the
# moment the window appears are, one after the other, exactly the picture
# in the colours of palettes 0-3, then of palettes 4-7 (the sample's two
# colourings, 0.4 s each), and never anything else.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

file="$E2E_TMP/SAMPLE.ART"
cp "$PIXMOOR_SAMPLES/pixmoor.art" "$file"
frames=$E2E_TMP/frames
mkdir -p "$frames"

# Shoots Pixmoor's X window as fast as it can for SECONDS, from the moment
# it is visible, into numbered files.
record() {
    local end=$((SECONDS + $1)) wid="" n=0
    while [ -z "$wid" ] && [ $SECONDS -lt $end ]; do
        wid=$(xdotool search --onlyvisible --name '^Pixmoor$' 2>/dev/null | head -1)
    done
    [ -n "$wid" ] || return
    echo "$wid" >"$frames.window"
    while [ $SECONDS -lt $end ]; do
        import -window "$wid" "$frames/$(printf %04d $n).ppm" 2>/dev/null || break
        n=$((n + 1))
    done
}

record 6 &
recorder=$!
if e2e_launch "$(e2e_winpath "$file")"; then
    status_height=$(e2e_state status_height)
    e2e_wait_client 320 "$((200 + status_height))" && e2e_pass "client area 320x$((200 + status_height))" ||
        e2e_fail "client area is $(e2e_state client)"
    wait "$recorder"
    # The X window holds the menu bar and the client area; the picture is
    # at the client origin.
    X=0 Y=0
    [ -f "$frames.window" ] && eval "$(xdotool getwindowgeometry --shell "$(cat "$frames.window")")"
    read -r ox oy <<<"$(e2e_state origin)"
    crop="320x200+$((ox - X))+$((oy - Y))"
    # Each frame of the whole picture is palette 0-3's colouring (a) or
    # 4-7's (b); frames before the picture was there (another size, the
    # empty window) count as none.
    seen=""
    wrong=0
    for shot in "$frames"/*.ppm; do
        convert "$shot" -crop "$crop" +repage "$E2E_TMP/frame.ppm" 2>/dev/null || continue
        a=$(compare -metric AE "$E2E_TMP/frame.ppm" "$PIXMOOR_SAMPLES/pixmoor.art.ppm" null: 2>&1 | cut -d' ' -f1)
        b=$(compare -metric AE "$E2E_TMP/frame.ppm" "$PIXMOOR_SAMPLES/pixmoor.art.4.ppm" null: 2>&1 | cut -d' ' -f1)
        if [ "$a" = 0 ]; then
            [ "${seen: -1}" = a ] || seen="${seen}a"
        elif [ "$b" = 0 ]; then
            [ "${seen: -1}" = b ] || seen="${seen}b"
        elif [ -n "$seen" ]; then
            wrong=$((wrong + 1))
        fi
    done
    echo "frames: $(ls "$frames" | wc -l), colourings in turn: $seen, others after the first: $wrong"
    [ "${seen:0:1}" = a ] && e2e_pass "the first picture shown has palette 0" ||
        e2e_fail "the first picture shown was not in palette 0's colours (seen: '$seen')"
    [ "${seen:0:2}" = ab ] && e2e_pass "a later palette follows" ||
        e2e_fail "no later palette showed (seen: '$seen')"
    [ "$wrong" = 0 ] && e2e_pass "every frame is the picture exactly, in one palette" ||
        e2e_fail "$wrong frames showed something other than the picture in one of its palettes"
    e2e_close
fi
e2e_finish
