#!/usr/bin/env bash
# Browsing a directory of real ST files with the keys, pressed for real:
# Pixmoor.exe started with the first picture by its full path, then Page
# Down and Page Up step through the listing, passing over a subdirectory;
# a damaged packed file leaves the picture before it on screen;
# there is no wrap at either end, and Home goes back to the first file.
# Every picture on screen is checked pixel for pixel against its decode
# made here from the format alone.
source "$PIXMOOR_E2E_LIB"
corpus=${PIXMOOR_CORPUS:-}
if [ -z "$corpus" ] || [ ! -d "$corpus/degas" ]; then
    e2e_skip "no corpus at $corpus"
fi
e2e_start_prefix
e2e_not_first_run

# Named so that the listing is in this order: 1 to 6.
folder="$E2E_TMP/Real Files"
mkdir -p "$folder/4 folder"
cp "$corpus/degas/astronau.pi1" "$folder/1 astronau.pi1"
# A Pack-Ice file cut short: refused as packed and damaged.
head -c 2000 "$corpus/odd/HC.PI1" >"$folder/2 packed.pi1"
cp "$corpus/degas/circles.pi1" "$folder/3 circles.pi1"
cp "$corpus/degas/fond.pi3" "$folder/5 fond.pi3"
cp "$corpus/degas/TETE1.PI2" "$folder/6 tete1.pi2"
chmod u+w "$folder"/*
# The pictures as shown: medium resolution at double height.
for n in 1:astronau.pi1:1 3:circles.pi1:1 5:fond.pi3:1 6:tete1.pi2:2; do
    IFS=: read -r number name rows <<<"$n"
    e2e_degas_ppm "$folder/$number $name" "$E2E_TMP/own.ppm"
    convert "$E2E_TMP/own.ppm" -sample "100%x$((rows * 100))%" "$E2E_TMP/shown_$number.ppm"
done
size_1="320 200" size_3="320 200" size_5="640 400" size_6="640 400"

if e2e_launch "$(e2e_winpath "$folder/1 astronau.pi1")"; then
    shown() {
        local what=$1 number=$2 size_var="size_$2"
        read -r width height <<<"${!size_var}"
        e2e_check_shown "$what" "$width" "$height" "$E2E_TMP/shown_$number.ppm"
    }
    shown "started with the first file" 1
    # key, the picture then on screen, what the step does
    steps=(
        "Prior 1 no_file_before_the_first"
        "Next 1 a_damaged_packed_file_is_refused_and_the_picture_stays"
        "Next 3 the_next_picture"
        "Next 5 across_the_subdirectory"
        "Next 6 a_medium_picture"
        "Next 6 no_file_after_the_last"
        "Prior 5 back"
        "Prior 3 back_across_the_subdirectory"
        "Prior 3 back_to_the_refused_file"
        "Prior 1 back_to_the_first"
        "Next 1 the_refused_file_again"
        "Next 3 on_from_the_refused_file"
        "Home 1 home"
    )
    for step in "${steps[@]}"; do
        read -r key number what <<<"$step"
        e2e_press "$key" || e2e_fail "could not press $key"
        shown "$key: ${what//_/ }" "$number"
    done
    e2e_close
fi
e2e_finish
