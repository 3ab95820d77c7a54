#!/usr/bin/env bash
# fuzz/campaign.sh SECONDS [TARGET ...]
# A long fuzzing run, outside the test command.  Each target fuzzes for
# SECONDS with FUZZ_FORKS worker processes (default 2), carrying on past a
# crash, leak or timeout so one finding does not hide the next; FUZZ_JOBS
# targets run side by side (default 1).  The grown corpora stay in
# build-fuzz/campaign/ (or $FUZZ_CAMPAIGN_DIR) and are resumed by the next
# campaign.  Afterwards each target's grown corpus is minimised against its
# committed seeds, and the inputs that add coverage are copied into
# fuzz/corpus/TARGET/ as new seeds (named by their SHA-1, as libFuzzer names
# them) for the developer to commit.  Findings are left in
# build-fuzz/campaign/crashes/ and fail the run.
set -euo pipefail
SECONDS_EACH=${1:?usage: fuzz/campaign.sh SECONDS [TARGET ...]}
shift
source "$(dirname "$0")/build.sh"

CAMPAIGN=${FUZZ_CAMPAIGN_DIR:-$BUILD/campaign}
FORKS=${FUZZ_FORKS:-2}
# Findings of an earlier campaign are fixed and committed as seeds by now.
rm -rf "$CAMPAIGN/crashes"
mkdir -p "$CAMPAIGN/crashes"
SUMMARY=$CAMPAIGN/summary.txt
: >"$SUMMARY"

campaign_one() {
  local t=$1
  local seeds=$ROOT/fuzz/corpus/$t
  local grown=$CAMPAIGN/corpus/$t
  local log=$CAMPAIGN/$t.log
  local dict
  dict_for "$t"
  mkdir -p "$grown" "$seeds"
  echo "== campaign $t for ${SECONDS_EACH}s, $FORKS workers"
  # In fork mode the workers' findings do not end the run; libFuzzer keeps
  # each one under the artifact prefix and goes on.
  "$BUILD/$t" "${dict[@]}" -fork="$FORKS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$CAMPAIGN/crashes/$t-" "$grown" "$seeds" >"$log" 2>&1 || true

  # Seeds that add coverage beyond the committed ones: merge the grown corpus
  # into a copy of the committed seeds and keep what the merge added.
  local merged=$CAMPAIGN/merge/$t
  rm -rf "$merged" && mkdir -p "$merged"
  cp -p "$seeds"/* "$merged"/ 2>/dev/null || true
  "$BUILD/$t" "${dict[@]}" -merge=1 -timeout=10 -rss_limit_mb=2048 "$merged" "$grown" \
    >"$CAMPAIGN/$t.merge.log" 2>&1 || true
  local added=0 f
  for f in "$merged"/*; do
    [ -e "$seeds/$(basename "$f")" ] && continue
    cp "$f" "$seeds/"
    added=$((added + 1))
  done

  # The fork mode's progress lines read "#EXECS: cov: EDGES ft: FEATURES ...".
  local last execs cov found
  last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n 1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+).*/\1 edges, \2 features/' <<<"$last")
  # A slow unit is noted, not counted: on a loaded machine any input can be.
  found=$(find "$CAMPAIGN/crashes" -name "$t-*" -type f ! -name "$t-slow-unit-*" | wc -l)
  printf '%s: %s executions, %s, %s findings, %s new seeds\n' \
    "$t" "${execs:-?}" "${cov:-?}" "$found" "$added" | tee -a "$SUMMARY"
}

jobs=${FUZZ_JOBS:-1}
pids=()
for t in "${targets[@]}"; do
  campaign_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

findings=$(find "$CAMPAIGN/crashes" -type f ! -name "*-slow-unit-*" | wc -l)
echo "campaign: $findings findings in $CAMPAIGN/crashes; summary in $SUMMARY"
[ "$findings" -eq 0 ]
