#!/usr/bin/env bash
# Runs every benchmark of a release build. Each benchmark prints its own
# physical reference (a memchr scan, a memcpy or a raw read of the same
# bytes) in the same run, and the ratio beside it.
set -euo pipefail
build=$1
for b in "$build"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[ -x tools/bench-startup.sh ] && bash tools/bench-startup.sh || true
