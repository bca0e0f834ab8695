#!/usr/bin/env bash
# Runs a Windows program under Wine in a fresh private prefix on a virtual
# X display of its own, and ends the prefix's processes afterwards.
#   tests/wine_run.sh PROGRAM.exe [ARGS...]
# PIXMOOR_WINE_TEMPLATE, when set, names an initialised prefix to copy
# (faster than creating one). PIXMOOR_WINE_TIMEOUT: seconds the program may
# run (240).
set -u
work=$(mktemp -d /tmp/pixmoor_wine_XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${PIXMOOR_WINE_TEMPLATE:-}" ] && [ -d "$PIXMOOR_WINE_TEMPLATE" ]; then
    cp -a "$PIXMOOR_WINE_TEMPLATE" "$WINEPREFIX"
fi
# The prefix is created on the same display the program then uses: Wine's
# desktop process keeps the display it was started with.
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    [ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
    timeout "${PIXMOOR_WINE_TIMEOUT:-240}" wine "$@"
    status=$?
    wineserver -k >/dev/null 2>&1
    exit $status' wine_run "$@"
status=$?
rm -rf "$work"
exit $status
