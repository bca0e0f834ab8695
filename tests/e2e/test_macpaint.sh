#!/usr/bin/env bash
# Pixmoor.exe started with a MacPaint picture shows it at 576 x 720, every
# pixel as drawn, whether or not a MacBinary header comes first.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

for sample in pixmoor.mac pixmoor_macbinary.mac; do
    file="$E2E_TMP/Drawing ${sample^^}"
    cp "$PIXMOOR_SAMPLES/$sample" "$file"
    e2e_launch "$(e2e_winpath "$file")" || continue
    e2e_check_shown "$sample" 576 720 "$PIXMOOR_SAMPLES/pixmoor.mac.ppm"
    e2e_close
done
e2e_finish
