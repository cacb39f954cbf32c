#!/usr/bin/env bash
# Start-up time and memory of zorvi.exe under Wine beside a minimal Win32
# window program (bench/app/startup_bench.py), when the Windows build exists.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZORVI_WIN32_BUILD:-$ROOT/build/win32}"
if [ ! -f "$BUILD/zorvi.exe" ]; then
  echo "== startup: $BUILD/zorvi.exe is missing (make win32); skipped"
  exit 0
fi
export ZORVI_WIN32_BUILD="$BUILD"
source "$ROOT/tools/wine-env.sh"
wine_prefix_ready
echo "== startup"
python3 "$ROOT/bench/app/startup_bench.py" --build "$BUILD"
