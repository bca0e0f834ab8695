#!/usr/bin/env bash
# Pixmoor.exe started with a Degas picture on its command line (a quoted
# path with a space and capitals) shows exactly that picture, at double
# height for medium resolution, in a client area of the picture plus the
# status bar, which says "Ready".
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix

mkdir -p "$E2E_TMP/My Pictures"
# name, sample, picture width, shown height, rows shown per picture row
cases="LOW.PI1:pixmoor_low.pi1:320:200:1 MEDIUM.PI2:pixmoor_medium.pi2:640:400:2 HIGH.PI3:pixmoor_high.pi3:640:400:1"
for c in $cases; do
    IFS=: read -r name sample width height rows <<<"$c"
    file="$E2E_TMP/My Pictures/Sample $name"
    cp "$PIXMOOR_SAMPLES/$sample" "$file"
    expected="$E2E_TMP/expected.ppm"
    convert "$PIXMOOR_SAMPLES/$sample.ppm" -sample "100%x$((rows * 100))%" "$expected"

    e2e_launch "$(e2e_winpath "$file")" || continue
    e2e_check_shown "$name" "$width" "$height" "$expected"
    [ "$(e2e_state status)" = "Ready" ] && e2e_pass "$name: status Ready" || e2e_fail "$name: status '$(e2e_state status)'"
    e2e_close
done
e2e_finish
