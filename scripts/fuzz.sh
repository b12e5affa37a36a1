#!/usr/bin/env bash
# Runs every libFuzzer target of build-fuzz/ for FUZZ_SECONDS each, several at once.
# FUZZ_JOBS (default: the processor count) run at once. A crash, leak or failed check is saved under
# build-fuzz/findings/<target>/ beside a .cmd file holding the command that reproduces it. The
# summary (executions per second, coverage; targets under 500/s flagged SLOW) goes to
# build-fuzz/findings/summary.txt.
set -uo pipefail

build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
rss_mb=${FUZZ_RSS_MB:-2048}
only=${FUZZ_TARGETS:-}
# A target that runs fewer inputs a second than this finds little; the summary flags it.
min_rate=500

seeds=$build/seeds
findings=$build/findings
mkdir -p "$seeds" "$findings"
# The targets' scratch databases sync every commit: in memory that costs nothing.
[[ -d /dev/shm ]] && export TMPDIR=/dev/shm
# ASan fills the first 4 KB of every allocation with a marker byte; that finds nothing by itself and
# took most of the time of targets that allocate much (the old configuration file's: 178 -> 1,123/s).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_malloc_fill_size=0
# A settings file whose folder exists is read once and then watched; without one every setting the
# targets look up would read the disk again.
export BREVANE_CONFIG=$(realpath "$build")/fuzz-settings.conf
: >"$BREVANE_CONFIG"
for generator in "$build"/fuzz-seedgen/*; do
  [[ -x "$generator" ]] && "$generator" "$seeds"
done

run_target() {
  local name=$1 exe=$build/fuzz/$1 kept
  kept=$(cat "$build/fuzz/$name.kept")
  local corpus=$build/corpus/$name out=$findings/$name
  mkdir -p "$corpus" "$out"
  local sources=("$corpus")
  [[ -d "$kept" ]] && sources+=("$kept")
  [[ -d "$seeds/$name" ]] && sources+=("$seeds/$name")
  "$exe" -max_total_time="$seconds" -rss_limit_mb="$rss_mb" -malloc_limit_mb="$rss_mb" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$out/" "${sources[@]}" >"$out/log.txt" 2>&1
  local status=$?
  for artifact in "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* "$out"/slow-unit-*; do
    [[ -f "$artifact" && "$artifact" != *.cmd ]] || continue
    echo "$exe $artifact" >"$artifact.cmd"
  done
  local execs rate cov slow=""
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out/log.txt" | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: [0-9]*' "$out/log.txt" | grep -o '[0-9]*$')
  rate=${rate:-$(( ${execs:-0} / seconds ))}
  cov=$(grep -E '^#[0-9]+.*cov: ' "$out/log.txt" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' )
  (( rate < min_rate )) && slow="  SLOW: under $min_rate/s"
  printf '%-24s %s executions in %ss (%s/s), %s, exit %s%s\n' "$name" "${execs:-?}" "$seconds" \
    "$rate" "${cov:-cov: ?}" "$status" "$slow"
  return $status
}

failed=0
pids=()
names=()
for kept_file in "$build"/fuzz/*.kept; do
  name=$(basename "$kept_file" .kept)
  [[ -n "$only" && " $only " != *" $name "* ]] && continue
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n; done
  run_target "$name" >"$findings/$name.summary" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "fuzz: ${names[$i]} found a fault: see $findings/${names[$i]}/ (log.txt and the .cmd files)" >&2
  fi
done
cat "$findings"/*.summary | tee "$findings/summary.txt"
exit $failed
