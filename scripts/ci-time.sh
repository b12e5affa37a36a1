#!/usr/bin/env bash
# Times what CI does: a clean clone of the committed HEAD, `make test` on two cores.
#
#   scripts/ci-time.sh [--cold] [--cores LIST] [--keep] [--no-test] [REV]
#
# --cold      a private, empty ccache (as on a machine that never built the project); without it
#             the ccache of the environment serves, as when CI follows the work on this machine
# --cores     the CPUs to pin to (default 0,1); JOBS follows their number
# --keep      leave the scratch folder (clone, build, cache) in place
# --no-test   time the build only (the tests take the same time warm or cold)
# REV         what to clone (default HEAD)
#
# Prints wall minutes for the build (dependencies, configure and compile) and for the tests, the
# CPU minutes the build took, its ccache hits and the 20 slowest tests. Logs stay in the scratch
# folder with --keep.
set -euo pipefail

cold=0 keep=0 tests=1 cores=0,1 rev=HEAD
while (($#)); do
  case $1 in
    --cold) cold=1 ;;
    --keep) keep=1 ;;
    --no-test) tests=0 ;;
    --cores) cores=$2; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) rev=$1 ;;
  esac
  shift
done

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse "$rev")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/brevane-ci-time.XXXXXX")
cleanup() { ((keep)) && echo "kept: $scratch" || rm -rf "$scratch"; }
trap cleanup EXIT

git clone -q --no-hardlinks "$repo" "$scratch/src"
git -C "$scratch/src" checkout -q "$commit"

if ((cold)); then
  export CCACHE_DIR=$scratch/ccache
  mkdir -p "$CCACHE_DIR"
fi
ncores=$(taskset -c "$cores" nproc)
export JOBS=$ncores
# This run's own counters: other builds may share the cache.
export CCACHE_STATSLOG=$scratch/ccache-stats.log

run() { # run NAME: times `make NAME` pinned to the cores; sets wall and cpu (seconds)
  local log=$scratch/$1.log start end
  start=$(date +%s.%N)
  local failed=0
  /usr/bin/time -f '%U %S' -o "$scratch/$1.time" \
    taskset -c "$cores" make -C "$scratch/src" "$1" >"$log" 2>&1 || failed=1
  # A failed run is timed too: its minutes are still what the run cost.
  end=$(date +%s.%N)
  wall=$(echo "$end - $start" | bc)
  cpu=$(awk 'END { print $1 + $2 }' "$scratch/$1.time")
  if ((failed)); then
    tail -n 40 "$log" >&2
    echo "ci-time: make $1 failed (log: $log)" >&2
    keep=1
    return 1
  fi
}

minutes() { printf '%.1f' "$(echo "$1 / 60" | bc -l)"; }

echo "ci-time: $commit on CPUs $cores (JOBS=$JOBS), $( ((cold)) && echo cold || echo warm) cache"
status=0
run build
build_wall=$wall build_cpu=$cpu
hits=$(awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h++ } $1 == "cache_miss" { m++ }
  END { printf "%d hits, %d misses", h, m }' "$CCACHE_STATSLOG" 2>/dev/null || echo "no figures")
echo "build: $(minutes "$build_wall") min wall, $(minutes "$build_cpu") min CPU; ccache: $hits"
((tests)) || exit 0
run test || status=1
echo "tests: $(minutes "$wall") min wall$( ((status)) && echo ', FAILED')"
grep -E '^[0-9]+% tests passed|tests failed' "$scratch/test.log" || true
echo "slowest tests (seconds):"
# Under pipefail a grep that finds nothing, or a head that stops sort writing, would end the script.
awk '/Test +#[0-9]+: .* sec$/ { printf "%8.1f  %s\n", $(NF-1), $4 }' "$scratch/test.log" | sort -rn | sed -n '1,20p'
echo "total: $(minutes "$(echo "$build_wall + $wall" | bc)") min"
exit $status
