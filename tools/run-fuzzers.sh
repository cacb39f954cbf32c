#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time each.
set -euo pipefail
build=$1; seconds=${2:-60}
status=0
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  work="$build/corpus/$name"; mkdir -p "$work"
  seeds=(); [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "== $name ($seconds s)"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$work" "${seeds[@]}" || status=1
done
exit $status
