#!/usr/bin/env bash
# bench/sound-mixer/ratios.sh KERNELS ROUNDS BENCH_BINARY...
# Runs each bench_sound_mixer binary in turn (for example one built before a
# change and one after), ROUNDS times, with SONOMIX_KERNELS=KERNELS, and
# prints per binary the OnCallback/memcpy ratio of CPU times at 1, 16, 64 and
# 255 voices: the median over rounds of each run's medians, its spread, and
# the ratio of the least disturbed (smallest) times.  Ratios are taken within
# one run, so a busy machine weighs on both sides alike.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
KERNELS=$1
ROUNDS=$2
shift 2
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for round in $(seq 1 "$ROUNDS"); do
  index=0
  for binary in "$@"; do
    SONOMIX_KERNELS=$KERNELS "$binary" --benchmark_filter='OnCallback|Memcpy' --benchmark_repetitions=3 \
      --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
      --benchmark_out="$OUT/$index.$round.json" --benchmark_out_format=json >/dev/null 2>"$OUT/log" ||
      { cat "$OUT/log" >&2; exit 1; }
    index=$((index + 1))
  done
done
python3 "$HERE/ratios.py" "$OUT" "$ROUNDS" "$@"
