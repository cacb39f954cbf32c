#!/usr/bin/env bash
# Sourced: the environment every Wine run of the project uses, with one
# prefix per build folder. "wine_prefix_ready" creates the prefix once and
# starts a persistent wineserver with its output away from the caller's
# pipes (ctest would otherwise wait for it forever).
: "${ZORVI_WIN32_BUILD:=$(pwd)/build/win32}"
export WINEPREFIX="$ZORVI_WIN32_BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
export WINEARCH=win32

wine_prefix_ready() {
  mkdir -p "$ZORVI_WIN32_BUILD"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix in $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
