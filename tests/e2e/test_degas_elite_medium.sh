#!/usr/bin/env bash
# Pixmoor.exe started with a packed medium-resolution Degas Elite picture
# (".PC2") shows exactly its pixels at double height; the aspect item is
# enabled, so Ctrl+R shows the picture at its own height and back again.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

mkdir -p "$E2E_TMP/My Pictures"
file="$E2E_TMP/My Pictures/Sample MEDIUM.PC2"
# Pack the medium sample as Degas Elite does: each line's two plane lines
# of 80 bytes in run-length units (runs as 1 - count and the byte, other
# bytes as count - 1 and up to 128 bytes), then a 32-byte trailer.
perl -e '
    local $/; my $in = <STDIN>;
    my $out = substr($in, 0, 34);
    for my $l (0 .. 199) {
        for my $p (0 .. 1) {
            my $line = "";
            $line .= substr($in, 34 + 160 * $l + 4 * $_ + 2 * $p, 2) for 0 .. 39;
            while (length $line) {
                if ($line =~ /^((.)\2{1,128})/s) {
                    $out .= chr(257 - length $1) . $2;
                    $line = substr($line, length $1);
                } else {
                    my $n = 1;
                    $n++ while $n < 128 && $n < length($line) && !(substr($line, $n, 1) eq substr($line, $n + 1, 1) && $n + 1 < length $line);
                    $out .= chr($n - 1) . substr($line, 0, $n);
                    $line = substr($line, $n);
                }
            }
        }
    }
    print $out, "\0" x 32;
' <"$PIXMOOR_SAMPLES/pixmoor_medium.pi2" >"$file"
[ "$(stat -c %s "$file")" -lt 32034 ] && e2e_pass "the sample packs to $(stat -c %s "$file") bytes" ||
    e2e_fail "the packed sample is $(stat -c %s "$file") bytes"
convert "$PIXMOOR_SAMPLES/pixmoor_medium.pi2.ppm" -sample 100%x200% "$E2E_TMP/doubled.ppm"


if e2e_launch "$(e2e_winpath "$file")"; then
    e2e_check_shown "started with MEDIUM.PC2" 640 400 "$E2E_TMP/doubled.ppm"
    e2e_press ctrl+r
    e2e_check_shown "Ctrl+R" 640 200 "$PIXMOOR_SAMPLES/pixmoor_medium.pi2.ppm"
    e2e_press ctrl+r
    e2e_check_shown "Ctrl+R again" 640 400 "$E2E_TMP/doubled.ppm"
    e2e_close
fi
e2e_finish
