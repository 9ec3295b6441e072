# Sourced by the scripts: the project's own 32-bit Wine prefix and the environment of every
# Wine run. Sets up the prefix on first use (about 5 s), instantly afterwards.
ZR_ROOT=${ZR_ROOT:-$(git rev-parse --show-toplevel 2>/dev/null || pwd)}
export WINEPREFIX="$ZR_ROOT/build/wine/pfx32"
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine gives ANSI file names the GBK code page only under a generated Chinese locale.
export LC_ALL=zh_CN.UTF-8
mkdir -p "$ZR_ROOT/build/wine/tmp"
export TMPDIR="$ZR_ROOT/build/wine/tmp"

zr_wine_prefix() {
  [ -f "$WINEPREFIX/.zr-ready" ] && return 0
  mkdir -p "$WINEPREFIX"
  # Under a lock: the test programs of a parallel ctest may all start on a new prefix.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.zr-ready" ]; then
      wineboot -i >/dev/null 2>&1 </dev/null || true
      # One virtual desktop for every program of the prefix, so that a driver and the host
      # see the same windows and the tray has a taskbar.
      wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d zuraded /f >/dev/null 2>&1 </dev/null
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v zuraded /d 1024x768 /f >/dev/null 2>&1 </dev/null
      wineserver -w
      touch "$WINEPREFIX/.zr-ready"
    fi
  ) 9>"$ZR_ROOT/build/wine/prefix.lock"
}

zr_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
}
