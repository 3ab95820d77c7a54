#!/usr/bin/env bash
# fuzz/run.sh SECONDS [TARGET ...]      (FUZZ_JOBS=N runs N targets at a time)
# Builds every fuzz target with clang (libFuzzer + ASan + UBSan) and runs each
# for SECONDS over its committed seed corpus.  New inputs go to a scratch
# corpus under build-fuzz/, never into the repository; a crash leaves its input
# in build-fuzz/crashes/ and fails the run.
set -euo pipefail
SECONDS_EACH=${1:-10}
shift || true
source "$(dirname "$0")/build.sh"

# One target: replays its committed seeds (every regression input among
# them), then fuzzes for the time given.
fuzz_one() {
  local t=$1
  local seeds=$ROOT/fuzz/corpus/$t
  local work=$BUILD/corpus/$t
  mkdir -p "$work" "$seeds"
  local dict
  dict_for "$t"
  echo "== fuzz $t for ${SECONDS_EACH}s ($(ls "$seeds" | wc -l) seeds)"
  if ! "$BUILD/$t" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$BUILD/crashes/$t-" "$work" "$seeds" \
       >"$BUILD/$t.log" 2>&1; then
    echo "fuzz: $t FAILED; see $BUILD/$t.log and $BUILD/crashes/" >&2
    tail -n 30 "$BUILD/$t.log" >&2
    return 1
  fi
  echo "   $t: $(grep -E '^stat::number_of_executed_units' "$BUILD/$t.log" | awk '{print $2}') runs, corpus $(ls "$work" | wc -l)"
}

# FUZZ_JOBS targets run side by side (default 1).
jobs=${FUZZ_JOBS:-1}
failed=0
passed=0
pids=()
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    if wait "${pids[0]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  if wait "$pid"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
