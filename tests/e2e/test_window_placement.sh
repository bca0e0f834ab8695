#!/usr/bin/env bash
# The window placement kept in the registry: a stored position left of the
# primary screen that is still partly on it is used as it stands; one off
# every screen comes back onto the primary screen; a window closed while
# minimised stores where it was before it was minimised.
source "$PIXMOOR_E2E_LIB"
e2e_start_prefix
pixmoor='HKCU\Software\Thornvale\Pixmoor'
store() { timeout 30 wine reg add "$pixmoor" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1; }
screen_width=$(xdpyinfo 2>/dev/null | sed -n 's/ *dimensions: *\([0-9]*\)x.*/\1/p')

# stored x, y (as DWORDs), the window's place then, what the exit stores
cases=(
    "0xffffffd8 50 -40,50 0xffffffd8,0x32"
    "40000 0xfffff448 $((screen_width - 326)),0 0x$(printf %x $((screen_width - 326))),0x0"
)
for c in "${cases[@]}"; do
    read -r x y want stored <<<"$c"
    store WindowX "$x"
    store WindowY "$y"
    e2e_launch || continue
    outer=$(e2e_state outer)
    read -r ox oy _ <<<"$outer"
    [ "$ox,$oy" = "$want" ] && e2e_pass "stored $x,$y: window at $want" ||
        e2e_fail "stored $x,$y: window at '$outer', want $want"
    timeout 20 wine "$PIXMOOR_PROBE" minimize >/dev/null 2>&1
    sleep 1
    [ "$(e2e_state iconic)" = 1 ] && e2e_pass "minimised, outer $(e2e_state outer)" || e2e_fail "the window did not minimise"
    e2e_close
    got_x=$(e2e_reg_value "$pixmoor" WindowX)
    got_y=$(e2e_reg_value "$pixmoor" WindowY)
    [ "$got_x,$got_y" = "$stored" ] && e2e_pass "closed while minimised: stored $got_x,$got_y" ||
        e2e_fail "closed while minimised: stored '$got_x,$got_y', want $stored"
    [ "$(e2e_reg_value "$pixmoor" WindowWidth) $(e2e_reg_value "$pixmoor" WindowHeight)" = "0x146 0x108" ] &&
        e2e_pass "the restored size is stored" ||
        e2e_fail "stored size $(e2e_reg_value "$pixmoor" WindowWidth) $(e2e_reg_value "$pixmoor" WindowHeight)"
done
e2e_finish
