#!/usr/bin/env bash
# Start-up latency of the sample game on a private sound server: the median
# of 5 starts, from starting the bundle to the first sound the server plays,
# beside the server's own player starting a tone (the baseline), and their
# ratio.  Usage: bench/desktop/startup-latency.sh [BUILD_DIR]  (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
cmake --build "$BUILD" -j "$(nproc)" --target desktop_startup_bench >/dev/null
"$BUILD/bench/desktop/desktop_startup_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json > "$BUILD/bench/desktop/startup-latency.json"
python3 - "$BUILD/bench/desktop/startup-latency.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
game = median["BM_SampleGameFirstSound/iterations:1/manual_time"]
player = median["BM_ServerPlayerFirstSound/iterations:1/manual_time"]
print(f"first sound after start, median of 5: sample game {game:.0f} ms, server's player {player:.0f} ms, "
      f"ratio {game / player:.1f}")
PY
