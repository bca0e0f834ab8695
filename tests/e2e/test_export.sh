#!/usr/bin/env bash
# Export to BMP as a person does it: Pixmoor.exe started with a Degas
# picture, Ctrl+S, a new file name typed into the real "Save Image File"
# dialog and Enter. The .bmp written is read by netpbm's bmptopnm and must
# be the picture exactly, at its own size whatever the zoom and the aspect
# stretch on screen.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

mkdir -p "$E2E_TMP/Exports"
# sample, keys pressed before the export (Ctrl+D: shown at double size), file size
cases="pixmoor_low.pi1:ctrl+d:32118 pixmoor_medium.pi2:-:64118 pixmoor_high.pi3:-:32062"
for c in $cases; do
    IFS=: read -r sample keys size <<<"$c"
    cp "$PIXMOOR_SAMPLES/$sample" "$E2E_TMP/$sample"
    out="$E2E_TMP/Exports/Exported $sample.bmp"
    e2e_launch "$(e2e_winpath "$E2E_TMP/$sample")" || continue
    if [ "$keys" = "ctrl+d" ]; then
        e2e_press ctrl+d
        e2e_wait_client 640 $((400 + $(e2e_state status_height))) || e2e_fail "$sample: Ctrl+D did not double the view"
    fi
    if ! e2e_press ctrl+s || ! e2e_answer_file_dialog "Save Image File" "$(e2e_winpath "$E2E_TMP/Exports")\\Exported $sample.bmp"; then
        e2e_fail "$sample: the Save Image File dialog did not come and go"
        e2e_close
        continue
    fi
    if e2e_wait_file "$out" "$size"; then
        e2e_pass "$sample: exported a new file of $size bytes"
    else
        e2e_fail "$sample: no export of $size bytes ($(ls -l "$E2E_TMP/Exports" | tail -n +2))"
        e2e_close
        continue
    fi
    if bmptopnm "$out" >"$E2E_TMP/exported.ppm" 2>"$E2E_TMP/bmptopnm.log"; then
        differing=$(compare -metric AE "$E2E_TMP/exported.ppm" "$PIXMOOR_SAMPLES/$sample.ppm" null: 2>&1 | cut -d' ' -f1)
        [ "$differing" = "0" ] && e2e_pass "$sample: bmptopnm reads the picture exactly" ||
            e2e_fail "$sample: $differing pixels differ from the picture ($(identify "$E2E_TMP/exported.ppm"))"
    else
        e2e_fail "$sample: bmptopnm cannot read the export: $(cat "$E2E_TMP/bmptopnm.log")"
    fi
    rm -f "$out"
    e2e_close
done
e2e_finish
