#!/usr/bin/env bash
# Pixmoor.exe started with a NeoChrome animation whose background picture
# lies beside it, both named in capitals (WALK.ANI, WALK.NEO): screenshots
# taken at several moments show different frames, and each is exactly one
# of the frames the native core renders for the same pair (render_frames).
# The animation has four frames of 64 x 40 pixels at (100, 80), with clear
# pixels through which the background shows, every 500 ms.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
e2e_not_first_run

mkdir -p "$E2E_TMP/Walk Cycle"
ani="$E2E_TMP/Walk Cycle/WALK.ANI"
neo="$E2E_TMP/Walk Cycle/WALK.NEO"
perl -e '
    # Interleaved plane words of one row of pixels given by a function.
    sub planes {
        my ($pixel, $width, $y) = @_;
        my $row = "";
        for (my $gx = 0; $gx < $width; $gx += 16) {
            for my $p (0 .. 3) {
                my $word = 0;
                for my $k (0 .. 15) { $word |= 0x8000 >> $k if (($pixel->($gx + $k, $y) >> $p) & 1); }
                $row .= pack("n", $word);
            }
        }
        return $row;
    }
    my @palette = (0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                   0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x555);
    my $header = "\0" x 128;
    substr($header, 4, 32) = pack("n16", @palette);
    my $screen = "";
    $screen .= planes(sub { my ($x, $y) = @_; (int($x / 10) + int($y / 10)) % 16 }, 320, $_) for 0 .. 199;
    open(my $n, ">", $ARGV[1]) or die; binmode $n; print $n $header, $screen; close $n;

    my $frames = "";
    for my $f (0 .. 3) {
        my $pixel = sub {
            my ($x, $y) = @_;
            return 0 if ($x + $y + 8 * $f) % 16 < 5;
            return 1 + ($f * 4 + int($y / 10)) % 15;
        };
        $frames .= planes($pixel, 64, $_) for 0 .. 39;
    }
    my $ani = pack("C4 n7 N", 0xBA, 0xBE, 0xEB, 0xEA, 32, 40, 32 * 40 + 10, 99, 79, 4, 25, 0);
    open(my $a, ">", $ARGV[0]) or die; binmode $a; print $a $ani, $frames; close $a;
' "$ani" "$neo"
[ "$(stat -c %s "$neo")" = 32128 ] || e2e_fail "the NeoChrome picture is $(stat -c %s "$neo") bytes"
[ "$(stat -c %s "$ani")" = $((22 + 4 * 32 * 40)) ] || e2e_fail "the animation is $(stat -c %s "$ani") bytes"

# The frames as the core renders them for this pair.
mkdir -p "$E2E_TMP/expected"
if ! "$PIXMOOR_RENDER_FRAMES" "$ani" "$E2E_TMP/expected" 4; then
    e2e_fail "render_frames could not render $ani"
    e2e_finish
fi

# Crops the picture (320 x 200 at the client origin) from a screenshot.
shoot() {
    import -window root "$E2E_TMP/screen.png" 2>/dev/null
    convert "$E2E_TMP/screen.png" -crop "320x200+$ox+$oy" +repage "$1"
}
# Prints the number of the expected frame the crop equals, or nothing.
which_frame() {
    for f in 0 1 2 3; do
        [ "$(compare -metric AE "$1" "$E2E_TMP/expected/frame_00$f.ppm" null: 2>&1 | cut -d' ' -f1)" = 0 ] && {
            echo "$f"
            return
        }
    done
}

if e2e_launch "$(e2e_winpath "$ani")"; then
    status_height=$(e2e_state status_height)
    e2e_wait_client 320 "$((200 + status_height))" && e2e_pass "client area 320x$((200 + status_height))" ||
        e2e_fail "client area is $(e2e_state client)"
    status=$(e2e_state status)
    [ "$status" != "Background image not found. Using generic grayscale palette." ] &&
        e2e_pass "the background WALK.NEO was found" || e2e_fail "status: $status"
    read -r ox oy <<<"$(e2e_state origin)"
    seen=""
    for i in $(seq 1 8); do
        sleep 0.$((3 + i % 5))
        shoot "$E2E_TMP/shot.ppm"
        frame=$(which_frame "$E2E_TMP/shot.ppm")
        if [ -z "$frame" ]; then
            # A shot taken while the window repaints is taken once more.
            shoot "$E2E_TMP/shot.ppm"
            frame=$(which_frame "$E2E_TMP/shot.ppm")
        fi
        if [ -z "$frame" ]; then
            e2e_fail "shot $i equals none of the frames the core renders"
            break
        fi
        case " $seen " in *" $frame "*) ;; *) seen="$seen $frame" ;; esac
    done
    distinct=$(wc -w <<<"$seen")
    [ "$distinct" -ge 2 ] && e2e_pass "shots showed frames$seen, each exactly as the core renders it" ||
        e2e_fail "the shots showed only frames '$seen'"
    e2e_close
fi
e2e_finish
