#!/usr/bin/env bash
# Pixmoor.exe started with a colour-cycling NeoChrome picture: screenshots
# taken some cycle periods apart differ, and only where the picture has
# the cycled colours. The picture is 16 bands of 20 pixels, band i in
# colour i; entries 4-7 cycle upwards every 100 ms.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

file="$E2E_TMP/BANDS.NEO"
perl -e '
    my @palette = (0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                   0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x555);
    my $header = "\0" x 128;
    substr($header, 4, 32) = pack("n16", @palette);
    substr($header, 48, 4) = pack("C4", 0x80, 0x47, 0x80, 0x05);
    my $line = "";
    for my $g (0 .. 19) {
        for my $p (0 .. 3) {
            my $word = 0;
            for my $k (0 .. 15) { $word |= 0x8000 >> $k if ((int((16 * $g + $k) / 20) >> $p) & 1); }
            $line .= pack("n", $word);
        }
    }
    print $header, $line x 200;
' >"$file"
[ "$(stat -c %s "$file")" = 32128 ] || e2e_fail "the NeoChrome file is $(stat -c %s "$file") bytes"

# Crops the picture (320 x 200 at the client origin) from a screenshot.
shoot() {
    local shot=$E2E_TMP/screen.png
    import -window root "$shot" 2>/dev/null
    convert "$shot" -crop "320x200+$ox+$oy" +repage "$1"
}
# Pixels of region WxH+X+Y that differ between two crops.
differing() {
    convert "$1" -crop "$3" +repage "$E2E_TMP/a.ppm"
    convert "$2" -crop "$3" +repage "$E2E_TMP/b.ppm"
    compare -metric AE "$E2E_TMP/a.ppm" "$E2E_TMP/b.ppm" null: 2>&1 | cut -d' ' -f1
}

if e2e_launch "$(e2e_winpath "$file")"; then
    status_height=$(e2e_state status_height)
    e2e_wait_client 320 "$((200 + status_height))" && e2e_pass "client area 320x$((200 + status_height))" ||
        e2e_fail "client area is $(e2e_state client)"
    sleep 0.5
    read -r ox oy <<<"$(e2e_state origin)"
    shoot "$E2E_TMP/first.ppm"
    changed=0
    for i in $(seq 1 10); do
        sleep 0.$((3 + i % 4))
        shoot "$E2E_TMP/later.ppm"
        # Bands 0-3 (x 0-79) and 8-15 (x 160-319) never change.
        outside=$(( $(differing "$E2E_TMP/first.ppm" "$E2E_TMP/later.ppm" 80x200+0+0) +
                    $(differing "$E2E_TMP/first.ppm" "$E2E_TMP/later.ppm" 160x200+160+0) ))
        [ "$outside" = 0 ] || { e2e_fail "shot $i: $outside pixels outside the cycled bands changed"; break; }
        inside=$(differing "$E2E_TMP/first.ppm" "$E2E_TMP/later.ppm" 80x200+80+0)
        [ "$inside" != 0 ] && changed=1
    done
    [ "$changed" = 1 ] && e2e_pass "the cycled bands changed colour, nothing else did" ||
        e2e_fail "no screenshot showed the cycled bands in other colours"
    e2e_close
fi
e2e_finish
