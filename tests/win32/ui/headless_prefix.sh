#!/usr/bin/env bash
# Makes the Wine prefix of the window tests: Wine's null display driver, so
# real windows, controls and dialogs exist without an X display (the shared
# prefix keeps the X driver for the runs under Xvfb). Copied from the shared
# prefix when it exists (a second), else made afresh. Ends by starting the
# prefix's wineserver away from ctest's pipes, as every Wine test here does.
set -e
prefix="$1"
shared="$2"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win32
if [ ! -f "$prefix/system.reg" ]; then
  rm -rf "$prefix"
  if [ -f "$shared/system.reg" ]; then
    cp -a "$shared" "$prefix"
  else
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
fi
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wine reg query 'HKCU\Software\Wine\Drivers' /v Graphics </dev/null 2>/dev/null | grep -q null
# A desktop started before the setting keeps the old driver: start afresh.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p120 </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
