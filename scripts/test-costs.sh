#!/usr/bin/env bash
# Writes cmake/test-costs.txt, the run times a fresh build folder starts from (so that ctest -j
# starts the slowest tests first), from the times ctest kept in a build folder's last runs.
#
#   scripts/test-costs.sh [BUILD_DIR]    (default build)
#
# Tests of 2 seconds or more are kept, slowest first; ctest runs the rest after them.
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
data=${1:-$repo/build}/Testing/Temporary/CTestCostData.txt
[[ -f $data ]] || { echo "test-costs: no $data (run the tests first)" >&2; exit 1; }
awk '$0 == "---" { exit } NF == 3 && $3 >= 2 { printf "%s 1 %.1f\n", $1, $3 }' "$data" |
  sort -k3,3 -rn >"$repo/cmake/test-costs.txt"
echo "test-costs: $(wc -l <"$repo/cmake/test-costs.txt") tests in cmake/test-costs.txt"
