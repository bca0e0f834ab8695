# Shared steps of the end-to-end tests: the shipped Pixmoor.exe started
# under Wine in a private prefix on the virtual display the test runs on
# (CTest starts each script under xvfb-run), looked at from outside with
# probe.exe, screenshots of the X display and ImageMagick.
#
# Environment (set by CTest): PIXMOOR_EXE, PIXMOOR_PROBE, PIXMOOR_SAMPLES
# (the native make_samples output: pictures and their expected .ppm), and
# optionally PIXMOOR_WINE_TEMPLATE (an initialised prefix to copy).

set -u
source "$(dirname "${BASH_SOURCE[0]}")/../wine_prefix.sh"
E2E_FAILURES=0
E2E_TMP=$(mktemp -d /tmp/pixmoor_e2e_XXXXXX)
export WINEPREFIX=$E2E_TMP/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
E2E_PID=""

e2e_fail() { echo "FAIL: $*"; E2E_FAILURES=$((E2E_FAILURES + 1)); }
e2e_pass() { echo "ok: $*"; }

# Creates the private prefix. It holds a stored RunCount (tests/wine_prefix.sh),
# so the first-run question stays away; a script that tests that question
# sets E2E_FIRST_RUN=1 before this call and gets a prefix without settings.
e2e_start_prefix() {
    wine_prefix_create
    [ "${E2E_FIRST_RUN:-0}" = 1 ] && wine_prefix_forget_settings
    return 0
}

# The Windows form of a Unix path (Z:\...).
e2e_winpath() { winepath -w "$1" 2>/dev/null; }

# Starts Pixmoor.exe with the given arguments and waits for its window.
# Unless the script sets E2E_FIRST_RUN=1 (it then answers the first-run
# question itself), a RunCount is stored first when the prefix has none
# (the script removed it, or made a prefix of its own), so that the
# question's modal box never holds the test.
e2e_launch() {
    [ "${E2E_FIRST_RUN:-0}" = 1 ] || e2e_keep_first_run_away
    timeout 120 wine "$PIXMOOR_EXE" "$@" >/dev/null 2>&1 &
    E2E_PID=$!
    if ! timeout 40 wine "$PIXMOOR_PROBE" wait 30 >/dev/null 2>&1; then
        e2e_fail "Pixmoor's window did not appear"
        return 1
    fi
}

# Prints the value of one line of "probe state" (title, outer, client,
# origin, status_height, status, style).
e2e_state() {
    timeout 20 wine "$PIXMOOR_PROBE" state 2>/dev/null | tr -d '\r' | sed -n "s/^$1=//p"
}

# Waits until the client area is WIDTH x HEIGHT (picture plus status bar).
e2e_wait_client() {
    for _ in $(seq 1 50); do
        [ "$(e2e_state client)" = "$1 $2" ] && return 0
        sleep 0.2
    done
    return 1
}

# Stores a run count, so that the first-run question stays away.
e2e_not_first_run() {
    wine_prefix_store_run_count
}

# Stores a run count when none is stored yet.
e2e_keep_first_run_away() {
    timeout 30 wine reg query 'HKCU\Software\Thornvale\Pixmoor' /v RunCount >/dev/null 2>&1 || e2e_not_first_run
}

# Prints the data of registry value NAME of KEY as `wine reg query` shows it
# (0x... for a DWORD); NAME empty for the key's default value.
e2e_reg_value() {
    local key=$1 name=$2
    if [ -z "$name" ]; then
        timeout 30 wine reg query "$key" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_[A-Z_]* *//p'
    else
        timeout 30 wine reg query "$key" /v "$name" 2>/dev/null | tr -d '\r' |
            sed -n "s/^ *$name  *REG_[A-Z_]*  *//p"
    fi
}

# Prints the type of registry value NAME of KEY (REG_DWORD, REG_SZ, ...).
e2e_reg_type() {
    timeout 30 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2  *\(REG_[A-Z_]*\).*/\1/p"
}

# Clicks the middle of control ID of the visible window TITLE.
e2e_click_control() {
    local center
    center=$(timeout 20 wine "$PIXMOOR_PROBE" control "$1" "$2" 2>/dev/null | tr -d '\r' | sed -n 's/^center=//p')
    [ -n "$center" ] || return 1
    # shellcheck disable=SC2086
    xdotool mousemove $center
    sleep 0.2
    timeout 10 xdotool click 1
    sleep 0.3
}

# Moves the pointer onto the visible X window titled TITLE, waiting up to
# 10 s for it. Without a window manager X gives the keyboard focus to the
# window under the pointer, so the keys that follow go to that window.
e2e_point_at() {
    local wid="" X Y WIDTH HEIGHT SCREEN WINDOW
    for _ in $(seq 1 50); do
        wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.2
    done
    [ -n "$wid" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 20)) $((Y + 20))
    sleep 0.3
}

# Presses the keys (xdotool names, e.g. ctrl+s) on Pixmoor's window.
e2e_press() {
    e2e_point_at Pixmoor || return 1
    timeout 10 xdotool key "$@"
}

# Answers the common file dialog titled TITLE as a person would: waits up
# to 10 s for it, types TEXT into its name field, presses Enter, and waits
# up to 10 s for the dialog to go. Returns 1 if it did not come or not go.
e2e_answer_file_dialog() {
    local title=$1 text=$2
    timeout 20 wine "$PIXMOOR_PROBE" find "$title" 10 >/dev/null 2>&1 || return 1
    e2e_point_at "$title" || return 1
    timeout 20 xdotool type --delay 20 "$text"
    timeout 10 xdotool key Return
    for _ in $(seq 1 50); do
        [ -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] && return 0
        sleep 0.2
    done
    return 1
}

# Waits up to 10 s until FILE exists with SIZE bytes.
e2e_wait_file() {
    for _ in $(seq 1 50); do
        [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ] && return 0
        sleep 0.2
    done
    return 1
}

# Asks Pixmoor to close and waits for it to end.
e2e_close() {
    timeout 20 wine "$PIXMOOR_PROBE" close >/dev/null 2>&1
    for _ in $(seq 1 50); do
        kill -0 "$E2E_PID" 2>/dev/null || { wait "$E2E_PID" 2>/dev/null; return 0; }
        sleep 0.2
    done
    e2e_fail "Pixmoor did not end after WM_CLOSE"
    kill "$E2E_PID" 2>/dev/null
}

# Number of pixels of the client area at (X, Y) size W x H on the screen
# that differ from the expected picture file.
e2e_pixels_differing() {
    local x=$1 y=$2 w=$3 h=$4 expected=$5 shot=$E2E_TMP/shot_$RANDOM.png
    import -window root "$shot" 2>/dev/null
    convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_TMP/crop.ppm"
    compare -metric AE "$E2E_TMP/crop.ppm" "$expected" null: 2>&1 | cut -d' ' -f1
}

# Checks that the client area holds WIDTH x HEIGHT of picture plus the
# status bar, and that the picture on the screen is exactly EXPECTED.
e2e_check_shown() {
    local what=$1 width=$2 height=$3 expected=$4 status_height ox oy differing
    status_height=$(e2e_state status_height)
    if e2e_wait_client "$width" "$((height + status_height))"; then
        e2e_pass "$what: client area ${width}x$((height + status_height))"
    else
        e2e_fail "$what: client area is $(e2e_state client), want ${width}x$((height + status_height))"
        return
    fi
    sleep 0.5
    read -r ox oy <<<"$(e2e_state origin)"
    differing=$(e2e_pixels_differing "$ox" "$oy" "$width" "$height" "$expected")
    [ "$differing" = "0" ] && e2e_pass "$what: every pixel as drawn" || e2e_fail "$what: $differing pixels differ"
}

# Writes the picture of an uncompressed Degas file (32034 or 32066 bytes)
# as a PPM at its own size, decoded here from the format alone: a
# resolution word, 16 ST colour words (3 bits a gun, shown as value x 36)
# and 32000 bytes of screen: 4 interleaved planes at 320 x 200, 2 at
# 640 x 200, or 1 plane at 640 x 400 in colours 0 and 1.
e2e_degas_ppm() {
    perl -e '
        my ($in, $out) = @ARGV;
        open(my $f, "<:raw", $in) or die "$in: $!"; local $/; my $d = <$f>; close $f;
        my $res = unpack("n", $d) & 3;
        my @pal = map { my $w = $_; [map { (($w >> $_) & 7) * 36 } 8, 4, 0] } unpack("n16", substr($d, 2, 32));
        my ($w, $h, $planes) = $res == 0 ? (320, 200, 4) : $res == 1 ? (640, 200, 2) : (640, 400, 1);
        my $img = "P6\n$w $h\n255\n";
        for my $y (0 .. $h - 1) {
            for my $x (0 .. $w - 1) {
                my $c = 0;
                if ($planes == 1) {
                    $c = (ord(substr($d, 34 + 80 * $y + ($x >> 3), 1)) >> (7 - ($x & 7))) & 1;
                } else {
                    my $group = 34 + 160 * $y + 2 * $planes * ($x >> 4);
                    for my $p (0 .. $planes - 1) {
                        $c |= ((unpack("n", substr($d, $group + 2 * $p, 2)) >> (15 - ($x & 15))) & 1) << $p;
                    }
                }
                $img .= pack("C3", @{$pal[$c]});
            }
        }
        open(my $o, ">:raw", $out) or die; print $o $img; close $o;
    ' "$1" "$2"
}

# Ends a test that has nothing to run here (no corpus): CTest counts exit
# status 77 as skipped, not passed, and the test command names the reason.
e2e_skip() {
    echo "skipped: $*"
    rm -rf "$E2E_TMP"
    exit 77
}

e2e_finish() {
    [ -n "$E2E_PID" ] && kill "$E2E_PID" 2>/dev/null
    wineserver -k >/dev/null 2>&1
    rm -rf "$E2E_TMP"
    if [ "$E2E_FAILURES" -ne 0 ]; then
        echo "$E2E_FAILURES check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
