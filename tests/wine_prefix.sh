# The Wine prefixes Pixmoor runs in under test. Sourced by scripts/test.sh
# (the template prefix every test copies), tests/wine_run.sh (the in-process
# tests), tests/e2e/lib.sh (the end-to-end tests) and scripts/open.sh.
#
# Every prefix made here holds a stored "RunCount" of 1, as if Pixmoor had
# run in it before. On a first run Pixmoor asks at its first paint whether
# to set the file associations, in a modal box that would hold any program
# or script that does not answer it. A test of that question starts from a
# prefix without the settings: wine_prefix_forget_settings.

PIXMOOR_SETTINGS_KEY='HKCU\Software\Thornvale'

# Stores RunCount 1 in $WINEPREFIX (Wine must be able to start there).
wine_prefix_store_run_count() {
    timeout 60 wine reg add "$PIXMOOR_SETTINGS_KEY\\Pixmoor" /v RunCount /t REG_DWORD /d 1 /f >/dev/null 2>&1
}

# Creates a new prefix $WINEPREFIX with a stored RunCount. Run it on the
# display the prefix is then used on: Wine's desktop process keeps the
# display it was started with.
wine_prefix_new() {
    wineboot -i >/dev/null 2>&1
    wine_prefix_store_run_count
}

# Creates $WINEPREFIX: a copy of $PIXMOOR_WINE_TEMPLATE when that names a
# prefix (scripts/test.sh makes it with wine_prefix_new, so it holds the
# RunCount), else a new prefix.
wine_prefix_create() {
    if [ -n "${PIXMOOR_WINE_TEMPLATE:-}" ] && [ -d "$PIXMOOR_WINE_TEMPLATE" ]; then
        cp -a "$PIXMOOR_WINE_TEMPLATE" "$WINEPREFIX"
    else
        wine_prefix_new
    fi
}

# Removes every setting of Pixmoor from $WINEPREFIX: the next start is a
# first run and asks its question.
wine_prefix_forget_settings() {
    timeout 60 wine reg delete "$PIXMOOR_SETTINGS_KEY" /f >/dev/null 2>&1
    return 0
}
