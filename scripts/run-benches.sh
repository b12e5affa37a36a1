#!/usr/bin/env bash
# `make bench`: runs every benchmark program of a folder to its end, each in turn, and fails when
# any of them failed (its exit status or a signal), after the others have run.
set -uo pipefail

folder=${1:?usage: run-benches.sh FOLDER}
failed=()
for bench in "$folder"/bench_*; do
  [[ -f "$bench" && -x "$bench" ]] || continue
  echo "== $bench"
  "$bench"
  status=$?
  if ((status != 0)); then
    echo "== $bench FAILED (exit status $status)" >&2
    failed+=("$(basename "$bench")")
  fi
done
if ((${#failed[@]} > 0)); then
  echo "run-benches: ${#failed[@]} benchmark(s) failed: ${failed[*]}" >&2
  exit 1
fi
