#!/usr/bin/env bash
# Batch conversion as a person does it: Ctrl+B in Pixmoor.exe, a file of a
# directory of real ST files typed into the real "Choose A Directory"
# dialog, Enter. Every picture of the directory is written beside it as
# NAME.bmp, which netpbm's bmptopnm reads as the picture exactly (decoded
# here from the format alone), at its own size; files that are no picture
# give none, and the status bar reports the count. A packed picture is
# converted as the picture it holds; a damaged packed file gives nothing.
source "$PIXMOOR_E2E_LIB"
corpus=${PIXMOOR_CORPUS:-}
if [ -z "$corpus" ] || [ ! -d "$corpus/degas" ]; then
    e2e_skip "no corpus at $corpus"
fi
e2e_start_prefix
e2e_not_first_run

folder="$E2E_TMP/To Convert"
mkdir -p "$folder/sub"
pictures="astronau.pi1 circles.pi1 fond.pi3 TETE1.PI2 VIDEOTEX.PI1"
for name in $pictures; do cp "$corpus/degas/$name" "$folder/$name"; done
cp "$corpus/odd/HC.PI1" "$folder/packed.pi1"
head -c 2000 "$corpus/odd/HC.PI1" >"$folder/damaged.pi1"
cp "$corpus/odd/BLOCS.PI1" "$folder/short.pi1"
printf 'not a picture\r\n' >"$folder/notes.txt"
chmod u+w "$folder"/*

if e2e_launch; then
    if ! e2e_press ctrl+b || ! e2e_answer_file_dialog "Choose A Directory" "$(e2e_winpath "$folder")\\notes.txt"; then
        e2e_fail "the Choose A Directory dialog did not come and go"
    else
        status=""
        for _ in $(seq 1 50); do
            status=$(e2e_state status)
            [[ "$status" == Converted* ]] && break
            sleep 0.2
        done
        [ "$status" = "Converted 6 files." ] && e2e_pass "status: $status" || e2e_fail "status '$status'"
        for name in $pictures; do
            bmp="$folder/${name%.*}.bmp"
            if [ ! -f "$bmp" ]; then
                e2e_fail "$name: no ${name%.*}.bmp"
                continue
            fi
            e2e_degas_ppm "$folder/$name" "$E2E_TMP/expected.ppm"
            if bmptopnm "$bmp" >"$E2E_TMP/converted.pnm" 2>"$E2E_TMP/bmptopnm.log"; then
                differing=$(compare -metric AE "$E2E_TMP/converted.pnm" "$E2E_TMP/expected.ppm" null: 2>&1 | cut -d' ' -f1)
                [ "$differing" = "0" ] && e2e_pass "$name: bmptopnm reads the picture exactly" ||
                    e2e_fail "$name: $differing pixels differ ($(identify "$E2E_TMP/converted.pnm"))"
            else
                e2e_fail "$name: bmptopnm cannot read ${name%.*}.bmp: $(cat "$E2E_TMP/bmptopnm.log")"
            fi
        done
        # The packed picture against the decode of the bytes the native
        # converter unpacks from it.
        mkdir -p "$E2E_TMP/unpacked"
        if "$PIXMOOR_NATIVE_BUILD/pixmoor-convert" --unpack -o "$E2E_TMP/unpacked" "$folder/packed.pi1" >/dev/null 2>&1 &&
            [ -f "$folder/packed.bmp" ]; then
            e2e_degas_ppm "$E2E_TMP/unpacked/packed.pi1" "$E2E_TMP/expected.ppm"
            bmptopnm "$folder/packed.bmp" >"$E2E_TMP/converted.pnm" 2>/dev/null
            differing=$(compare -metric AE "$E2E_TMP/converted.pnm" "$E2E_TMP/expected.ppm" null: 2>&1 | cut -d' ' -f1)
            [ "$differing" = "0" ] && e2e_pass "packed.pi1: converted as the picture it holds" ||
                e2e_fail "packed.pi1: $differing pixels differ from the unpacked picture"
        else
            e2e_fail "packed.pi1: no packed.bmp, or the native converter could not unpack it"
        fi
        others=$(cd "$folder" && ls damaged.bmp short.bmp notes.bmp sub.bmp 2>/dev/null)
        [ -z "$others" ] && e2e_pass "no .bmp for what is no picture" || e2e_fail "written for no picture: $others"
    fi
    e2e_close
fi
e2e_finish
