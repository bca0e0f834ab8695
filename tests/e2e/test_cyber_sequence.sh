#!/usr/bin/env bash
# Pixmoor.exe started with a real Cyber Paint sequence (xmas.seq from the
# corpus, one frame every 920 ms): screenshots taken at several moments
# show different frames, and each is exactly one of the frames the native
# core renders for that file (render_frames).
source "$PIXMOOR_E2E_LIB"
source_file=${PIXMOOR_CORPUS:-}/seq/xmas.seq
if [ ! -f "$source_file" ]; then
    e2e_skip "$source_file is absent (no corpus)"
fi
e2e_start_prefix
e2e_not_first_run

# The corpus may be read-only: the program gets a copy.
file="$E2E_TMP/xmas.seq"
cp "$source_file" "$file"
mkdir -p "$E2E_TMP/frames"
"$PIXMOOR_RENDER_FRAMES" "$file" "$E2E_TMP/frames/frame" 40 || e2e_fail "render_frames failed"

# The pixels of a picture, as a checksum that ImageMagick gives alike for
# the screenshot's crop and the rendered frames.
pixels() { convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1; }
declare -A frame_of
for expected in "$E2E_TMP"/frames/frame_*.ppm; do
    sum=$(pixels "$expected")
    [ -n "${frame_of[$sum]:-}" ] || frame_of[$sum]=$(basename "$expected" .ppm)
done
echo "the first 40 frames show ${#frame_of[@]} different pictures"

# The frame the window shows now, or nothing when it matches none. A shot
# taken while the window repaints may catch two frames: it is taken again.
shown_frame() {
    local shot=$E2E_TMP/screen.png crop=$E2E_TMP/crop.ppm sum
    for _ in 1 2 3; do
        import -window root "$shot" 2>/dev/null
        convert "$shot" -crop "320x200+$ox+$oy" +repage "$crop"
        sum=$(pixels "$crop")
        [ -n "${frame_of[$sum]:-}" ] && { echo "${frame_of[$sum]}"; return; }
        sleep 0.2
    done
}

if e2e_launch "$(e2e_winpath "$file")"; then
    status_height=$(e2e_state status_height)
    e2e_wait_client 320 "$((200 + status_height))" && e2e_pass "client area 320x$((200 + status_height))" ||
        e2e_fail "client area is $(e2e_state client)"
    read -r ox oy <<<"$(e2e_state origin)"
    declare -A seen
    for moment in 1 2 3 4 5 6 7; do
        frame=$(shown_frame)
        if [ -z "$frame" ]; then
            e2e_fail "moment $moment: the window shows none of the rendered frames"
        else
            echo "moment $moment: $frame"
            seen[$frame]=1
        fi
        sleep 1.3
    done
    [ "${#seen[@]}" -ge 3 ] && e2e_pass "${#seen[@]} different frames shown, each as rendered" ||
        e2e_fail "only ${#seen[@]} different frames shown"
    e2e_close
fi
e2e_finish
