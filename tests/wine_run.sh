#!/usr/bin/env bash
# Runs a Windows program under Wine in a fresh private prefix on a virtual
# X display of its own, and ends the prefix's processes afterwards.
#   tests/wine_run.sh PROGRAM.exe [ARGS...]
# PIXMOOR_WINE_TEMPLATE, when set, names an initialised prefix to copy
# (faster than creating one). Either way the prefix holds a stored RunCount
# (tests/wine_prefix.sh), so the first-run question never holds the program.
# PIXMOOR_WINE_TIMEOUT: seconds the program may run (240).
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/pixmoor_wine_XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix is created on the same display the program then uses: Wine's
# desktop process keeps the display it was started with.
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    source "$0"
    wine_prefix_create
    timeout "${PIXMOOR_WINE_TIMEOUT:-240}" wine "$@"
    status=$?
    wineserver -k >/dev/null 2>&1
    exit $status' "$here/wine_prefix.sh" "$@"
status=$?
rm -rf "$work"
exit $status
