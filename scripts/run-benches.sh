#!/usr/bin/env bash
# `make bench`: runs every benchmark program of a folder to its end, each in turn, and fails when
# any of them failed (its exit status or a signal) or printed a line that erred, after the others
# have run. A line ends in error through the benchmark library's SkipWithError, which prints
# "ERROR OCCURRED: '<message>'" and still lets the program exit 0; a message that starts with
# "skipped: " names a line this machine cannot run (no network namespaces, say): named at the end,
# it does not fail the run.
set -uo pipefail

folder=${1:?usage: run-benches.sh FOLDER}
output=$(mktemp)
trap 'rm -f "$output"' EXIT
failed=()
erred=()
skipped=()
for bench in "$folder"/bench_*; do
  [[ -f "$bench" && -x "$bench" ]] || continue
  name=$(basename "$bench")
  echo "== $bench"
  "$bench" | tee "$output"
  status=${PIPESTATUS[0]}
  before=${#erred[@]}
  while IFS= read -r line; do
    message=${line#*ERROR OCCURRED: \'}
    message=${message%\'*}
    entry="$name ${line%% *}: ${message#skipped: }"
    if [[ $message == "skipped: "* ]]; then
      skipped+=("$entry")
    else
      erred+=("$entry")
    fi
  done < <(grep -a "ERROR OCCURRED: '" "$output")
  if ((status != 0)); then
    echo "== $bench FAILED (exit status $status)" >&2
    failed+=("$name")
  elif ((${#erred[@]} > before)); then
    echo "== $bench FAILED (a line erred)" >&2
    failed+=("$name")
  fi
done
for entry in "${skipped[@]}"; do
  echo "run-benches: skipped: $entry"
done
for entry in "${erred[@]}"; do
  echo "run-benches: erred: $entry" >&2
done
if ((${#failed[@]} > 0)); then
  echo "run-benches: ${#failed[@]} benchmark(s) failed: ${failed[*]}" >&2
  exit 1
fi
