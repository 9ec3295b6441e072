#!/bin/sh
# Runs a Win32 test binary under Wine. Keeps one wineserver alive and gives Wine's helper
# processes /dev/null descriptors, so that they do not hold ctest's pipes open.
: "${WINEDEBUG:=-all}" "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEDEBUG WINEDLLOVERRIDES
wineserver -p >/dev/null 2>&1 </dev/null || true
wine cmd /c exit >/dev/null 2>&1 </dev/null
exec wine "$@"
