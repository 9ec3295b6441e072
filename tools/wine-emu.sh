#!/bin/sh
# Runs a Win32 test binary under Wine, in the project's own prefix and environment
# (scripts/lib/wine-env.sh) however ctest was started. Keeps a wineserver alive while the
# tests run (it ends by itself 5 s after the last of them), and gives Wine's helper processes
# /dev/null descriptors, so that they do not hold ctest's pipes open.
ZR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ZR_ROOT/scripts/lib/wine-env.sh"
zr_wine_prefix
wineserver -p5 >/dev/null 2>&1 </dev/null || true
wine cmd /c exit >/dev/null 2>&1 </dev/null
exec wine "$@"
