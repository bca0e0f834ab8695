#!/usr/bin/env bash
# Pixmoor.exe started with an uncompressed Spectrum 512 picture (.spu) shows
# it at 320 x 200 in true colour: row 0 black whatever line 0 of the file
# holds, and every line changing from its palette 0 to 1 to 2 exactly at the
# switch points of its colour number.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix

# The picture and what it must show, written here from the format alone.
# Line y (1-199) is all colour c = y mod 16. Palette 0 of a line is reddish,
# palette 1 greenish, palette 2 bluish, each shade naming c and y mod 3, so
# a wrong palette, colour number or line shows as a wrong colour.
picture="$E2E_TMP/SWITCH POINTS.SPU"
expected="$E2E_TMP/expected.ppm"
perl -e '
    my ($spu, $ppm) = @ARGV;
    sub word { my ($y, $p, $c) = @_; my $v = ($c >> 3) + 2 * ($y % 3);
        return $p == 0 ? 0x700 | ($c & 7) << 4 | $v
             : $p == 1 ? $v << 8 | 0x070 | ($c & 7)
             :           ($c & 7) << 8 | $v << 4 | 0x007; }
    my $file = "\xFF" x 160;                         # line 0 is never shown
    for my $y (1 .. 199) {
        my $c = $y % 16;
        $file .= pack("n4", map { ($c >> $_) & 1 ? 0xFFFF : 0 } 0 .. 3) x 20;
    }
    for my $y (1 .. 199) {
        $file .= pack("n", word($y, int($_ / 16), $_ % 16)) for 0 .. 47;
    }
    open(my $out, ">:raw", $spu) or die; print $out $file; close $out;
    my $image = "P6\n320 200\n255\n" . ("\0" x 960);
    for my $y (1 .. 199) {
        my $c = $y % 16;
        my $x1 = $c % 2 ? 10 * $c - 5 : 10 * $c + 1;
        for my $x (0 .. 319) {
            my $w = word($y, $x < $x1 ? 0 : $x < $x1 + 160 ? 1 : 2, $c);
            $image .= pack("C3", map { (($w >> $_) & 7) * 36 } 8, 4, 0);
        }
    }
    open($out, ">:raw", $ppm) or die; print $out $image; close $out;
' "$picture" "$expected"

size=$(stat -c %s "$picture")
[ "$size" = "51104" ] || e2e_fail "the picture written is $size bytes, not 51104"

if e2e_launch "$(e2e_winpath "$picture")"; then
    # 144 colours in all, three on every line: more than any 16-colour image holds.
    e2e_check_shown ".spu" 320 200 "$expected"
    [ "$(e2e_state status)" = "Ready" ] && e2e_pass "status Ready" || e2e_fail "status '$(e2e_state status)'"
    e2e_close
fi
e2e_finish
