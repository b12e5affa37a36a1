#!/usr/bin/env bash
# Runs the tests of `make test` on a busy machine: stress-ng keeps every core busy twice over
# (and two workers on the disk) while they run, so a test that waits on a guess of the machine's
# speed fails here. The build comes first, without the load.
#
#   scripts/test-under-load.sh [ROUNDS]
#
# ROUNDS (default 1) runs the tests that many times under one load. Prints the failed tests of each
# round; the whole output of round N goes to build/test-under-load-N.log. Exits non-zero when a
# round failed. JOBS and BREVANE_TEST_TIME_SCALE are passed on to `make test`.
set -uo pipefail

rounds=${1:-1}
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh load || exit 1
make build || exit 1

stress-ng --cpu $((2 * $(nproc))) --io 2 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null' EXIT
echo "test-under-load: stress-ng $load: $((2 * $(nproc))) CPU workers, 2 I/O workers"

status=0
for ((round = 1; round <= rounds; round++)); do
  log=build/test-under-load-$round.log
  start=$SECONDS
  make test >"$log" 2>&1
  result=$?
  failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ')
  echo "test-under-load: round $round of $rounds: $(grep -E 'tests passed, [0-9]+ tests failed' "$log" | tail -1)" \
    "in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
  if ((result != 0)); then
    status=1
    if [[ -n "$failed" ]]; then echo "$failed"; else tail -20 "$log"; fi
  fi
done
exit $status
