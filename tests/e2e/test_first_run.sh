#!/usr/bin/env bash
# The first run in a fresh prefix: Pixmoor.exe started with a picture asks
# the first-run question before it opens the picture. Yes opens "Set File
# Associations"; ".pi1" checked and OK, then the picture shows. After the
# exit the registry holds the whole layout, and the shell's open verb on a
# .pi1 file ("wine start") opens it in Pixmoor through the registered class,
# pixel-exact, without the question.
source "$PIXMOOR_E2E_LIB"
E2E_FIRST_RUN=1
e2e_start_prefix

mkdir -p "$E2E_TMP/My Pictures"
file="$E2E_TMP/My Pictures/First Run.pi1"
cp "$PIXMOOR_SAMPLES/pixmoor_low.pi1" "$file"
expected=$PIXMOOR_SAMPLES/pixmoor_low.pi1.ppm
question="Set File Associations?"
dialog="Set File Associations"
IDYES=6 PI1_BOX=739 OK_BUTTON=792

if e2e_launch "$(e2e_winpath "$file")"; then
    if timeout 30 wine "$PIXMOOR_PROBE" find "$question" 20 >/dev/null 2>&1; then
        e2e_pass "the first-run question came"
        # The picture waits for the answer: the window keeps its first size.
        outer=$(e2e_state outer)
        [ "$outer" = "9 29 326 264" ] && e2e_pass "the picture is not open before the answer" ||
            e2e_fail "before the answer the window is at '$outer', want the first placement 9 29 326 264"
        e2e_click_control "$question" $IDYES || e2e_fail "no Yes button in the question"
        if timeout 30 wine "$PIXMOOR_PROBE" find "$dialog" 15 >/dev/null 2>&1; then
            e2e_pass "Yes opened \"$dialog\""
            e2e_click_control "$dialog" $PI1_BOX
            checked=$(timeout 20 wine "$PIXMOOR_PROBE" control "$dialog" $PI1_BOX | tr -d '\r' | sed -n 's/^checked=//p')
            [ "$checked" = 1 ] && e2e_pass "the .pi1 box is checked" || e2e_fail "the .pi1 box is not checked"
            e2e_click_control "$dialog" $OK_BUTTON
            sleep 1
            timeout 10 wine "$PIXMOOR_PROBE" find "$dialog" 1 >/dev/null 2>&1 &&
                e2e_fail "the dialog stayed after OK" || e2e_pass "OK closed the dialog"
        else
            e2e_fail "Yes opened no dialog"
        fi
        e2e_check_shown "the command-line picture after the question" 320 200 "$expected"
    else
        e2e_fail "no first-run question in a fresh prefix"
    fi
    e2e_close
fi

# The layout after the first exit, as any other program sees it.
pixmoor='HKCU\Software\Thornvale\Pixmoor'
check_value() {  # key name type data
    local type data
    type=$(e2e_reg_type "$1" "$2")
    data=$(e2e_reg_value "$1" "$2")
    [ "$type" = "$3" ] && [ "$data" = "$4" ] && e2e_pass "$1 $2 = $4" ||
        e2e_fail "$1 $2 is $type '$data', want $3 '$4'"
}
check_value 'HKCU\Software\Thornvale' Magic REG_DWORD 0x613c
check_value "$pixmoor" RunCount REG_DWORD 0x1
check_value "$pixmoor" WindowX REG_DWORD 0x9
check_value "$pixmoor" WindowY REG_DWORD 0x1d
check_value "$pixmoor" ImageSize REG_DWORD 0x1
check_value "$pixmoor" MedResAspect REG_DWORD 0x1
check_value "$pixmoor" Version REG_SZ "Version 0.27"
for name in WindowWidth WindowHeight; do
    [ "$(e2e_reg_type "$pixmoor" $name)" = REG_DWORD ] && e2e_pass "$name stored" || e2e_fail "$name not stored"
done
check_value "$pixmoor\\Filetypes" AutoRegister REG_DWORD 0x0
for ext in .asb .art .mur .pi1 .pi2 .pi3 .pc1 .pc2 .pc3 .doo .ani .neo .seq .spc .sps .spu .tn1 .tn2 .tn3 .tny .mac; do
    key="$pixmoor\\Filetypes\\$ext"
    class="Atari Image"
    [ $ext = .mac ] && class="MacIntosh Image"
    register=0x0
    [ $ext = .pi1 ] && register=0x1
    [ "$(e2e_reg_value "$key" System)" = "$class" ] && [ "$(e2e_reg_value "$key" Extention)" = "$ext" ] &&
        [ -n "$(e2e_reg_value "$key" Description)" ] && [ "$(e2e_reg_value "$key" Register)" = "$register" ] &&
        e2e_pass "record of $ext" || e2e_fail "record of $ext: $(timeout 30 wine reg query "$key" | tr -d '\r')"
done
[ "$(e2e_reg_value 'HKCR\.pi1' '')" = "Atari Image" ] && e2e_pass ".pi1 names Atari Image" ||
    e2e_fail ".pi1 names '$(e2e_reg_value 'HKCR\.pi1' '')'"
timeout 30 wine reg query 'HKCR\.pi2' >/dev/null 2>&1 && e2e_fail ".pi2 was associated too" || e2e_pass ".pi2 left alone"
command=$(e2e_reg_value 'HKCR\Atari Image\shell\open\command' '')
want="\"$(e2e_winpath "$PIXMOOR_EXE")\" \"%1\""
[ "$command" = "$want" ] && e2e_pass "open command $command" || e2e_fail "open command '$command', want '$want'"

# The shell's open verb on another .pi1 file starts Pixmoor with it.
shell_file="$E2E_TMP/My Pictures/Opened By The Shell.pi1"
cp "$PIXMOOR_SAMPLES/pixmoor_low.pi1" "$shell_file"
timeout 120 wine start /wait /unix "$shell_file" >/dev/null 2>&1 &
E2E_PID=$!
if timeout 40 wine "$PIXMOOR_PROBE" wait 30 >/dev/null 2>&1; then
    e2e_check_shown "opened through the registered class" 320 200 "$expected"
    timeout 10 wine "$PIXMOOR_PROBE" find "$question" 1 >/dev/null 2>&1 &&
        e2e_fail "the question came again on the second run" || e2e_pass "no question on the second run"
    e2e_close
    check_value "$pixmoor" RunCount REG_DWORD 0x2
else
    e2e_fail "wine start on a .pi1 file started no Pixmoor"
fi
e2e_finish
