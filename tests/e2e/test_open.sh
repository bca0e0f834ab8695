#!/usr/bin/env bash
# Opening a picture as a person does it: Pixmoor.exe started with no file,
# Ctrl+O, the picture's path typed into the real "Open Image File" dialog
# and Enter. The picture shows in a client area of its size plus the status
# bar; Ctrl+D doubles the client area and the picture, a second Ctrl+D
# brings both back; F1 opens the About box.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

mkdir -p "$E2E_TMP/My Pictures"
file="$E2E_TMP/My Pictures/Sample LOW.PI1"
cp "$PIXMOOR_SAMPLES/pixmoor_low.pi1" "$file"
convert "$PIXMOOR_SAMPLES/pixmoor_low.pi1.ppm" -sample 200% "$E2E_TMP/doubled.ppm"


if e2e_launch; then
    if e2e_press ctrl+o && e2e_answer_file_dialog "Open Image File" "$(e2e_winpath "$file")"; then
        e2e_pass "the Open Image File dialog came and went"
        e2e_check_shown "opened" 320 200 "$PIXMOOR_SAMPLES/pixmoor_low.pi1.ppm"
        e2e_press ctrl+d
        e2e_check_shown "Ctrl+D" 640 400 "$E2E_TMP/doubled.ppm"
        e2e_press ctrl+d
        e2e_check_shown "Ctrl+D again" 320 200 "$PIXMOOR_SAMPLES/pixmoor_low.pi1.ppm"
        e2e_press F1
        timeout 20 wine "$PIXMOOR_PROBE" find "About Pixmoor" 10 >/dev/null 2>&1 &&
            e2e_pass "F1 opens the About box" || e2e_fail "F1 opened no About box"
    else
        e2e_fail "the Open Image File dialog did not come and go"
    fi
    e2e_close
fi
e2e_finish
