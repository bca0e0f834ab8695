#!/usr/bin/env bash
# A GEM Image larger than the screen, 1900 x 2200 in black and white,
# named on the command line: the window grows to the screen's work area and
# no further, with its menu on one row and its status bar on the screen. The
# client area shows the picture's top-left part at full size, pixel for
# pixel as the native core renders it, and the arrow keys and the mouse
# wheel move the view over the rest.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

# Literal runs of diagonal bands, a line at a time.
file="$E2E_TMP/poster.img"
python3 - "$file" <<'PY'
import struct, sys
width, height = 1900, 2200
line_bytes = (width + 7) // 8
out = bytearray(struct.pack(">8H", 1, 8, 1, 2, 85, 85, width, height))
for y in range(height):
    line = bytearray(line_bytes)
    for x in range(width):
        if ((x + y) // 50) % 2 == 0 and (x // 8) % 2 == 0:
            line[x // 8] |= 0x80 >> (x % 8)
    for at in range(0, line_bytes, 255):
        piece = line[at:at + 255]
        out += bytes([0x80, len(piece)]) + piece
open(sys.argv[1], "wb").write(out)
PY
"$PIXMOOR_RENDER_FRAMES" "$file" "$E2E_TMP/poster" 1 || e2e_fail "render_frames failed"

if e2e_launch "$(e2e_winpath "$file")"; then
    sleep 1
    read -r cw ch <<<"$(e2e_state client)"
    status_height=$(e2e_state status_height)
    shown_height=$((ch - status_height))
    if [ "$cw" -lt 1900 ] && [ "$shown_height" -lt 2200 ] && [ "$cw" -ge 1500 ] && [ "$shown_height" -ge 1000 ]; then
        e2e_pass "the window stops at about the screen's size: client area ${cw}x${ch}"
    else
        e2e_fail "client area ${cw}x${ch} for a picture of 1900x2200 on a 1600x1200 screen"
    fi
    read -r wx wy ww wh <<<"$(e2e_state outer)"
    if [ "$wx" -ge 0 ] && [ "$wy" -ge 0 ] && [ $((wx + ww)) -le 1600 ] && [ $((wy + wh)) -le 1200 ]; then
        e2e_pass "the window lies on the screen: ${ww}x${wh} at $wx,$wy"
    else
        e2e_fail "the window ${ww}x${wh} at $wx,$wy runs off the 1600x1200 screen"
    fi
    read -r ox oy <<<"$(e2e_state origin)"
    [ $((oy + ch)) -le 1200 ] && e2e_pass "the status bar on the screen" ||
        e2e_fail "the status bar ends at $((oy + ch)), below the screen"
    # The view at the top-left corner, then moved by two Right and one
    # Down arrow (40 pixels each) and one notch of the wheel (120 down).
    check_view() {
        local x=$1 y=$2 what=$3 differing
        convert "$E2E_TMP/poster_000.ppm" -crop "${cw}x${shown_height}+$x+$y" +repage "$E2E_TMP/visible.ppm"
        differing=$(e2e_pixels_differing "$ox" "$oy" "$cw" "$shown_height" "$E2E_TMP/visible.ppm")
        [ "$differing" = "0" ] && e2e_pass "$what: the ${cw}x${shown_height} pixels at $x,$y as rendered" ||
            e2e_fail "$what: $differing pixels of the view at $x,$y differ"
    }
    check_view 0 0 "at the start"
    e2e_press Right Right Down
    sleep 0.5
    check_view 80 40 "after the arrow keys"
    timeout 10 xdotool click 5
    sleep 0.5
    check_view 80 160 "after a notch of the wheel"
    [ "$(e2e_state status)" = "Ready" ] && e2e_pass "the status bar says Ready" || e2e_fail "status: $(e2e_state status)"
    e2e_close
fi
e2e_finish
