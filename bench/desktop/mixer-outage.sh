#!/usr/bin/env bash
# The mixer across a sound server's outage, on each server and each SDL 1.2
# library: medians of 5 of the time from the server's socket accepting clients
# to the mixer's stream at it (beside a new client's, the baseline), of the
# processor the process takes in 2 s with the server gone (beside with it
# there), and of one engine call in each case.
# Usage: bench/desktop/mixer-outage.sh [BUILD_DIR]  (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
cmake --build "$BUILD" -j 2 --target desktop_mixer_outage_bench >/dev/null
BENCH="$BUILD/bench/desktop/desktop_mixer_outage_bench"
COMPAT=/usr/lib/x86_64-linux-gnu/sdl12-compat
for server in pulseaudio pipewire; do
  for library in classic sdl12-compat; do
    out="$BUILD/bench/desktop/mixer-outage-$server-$library.json"
    env GAMESHELL_SOUND_SERVER=$server \
      $( [ "$library" = sdl12-compat ] && echo LD_LIBRARY_PATH=$COMPAT ) \
      "$BENCH" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json \
      > "$out" 2>/dev/null || true
    python3 - "$out" "$server" "$library" <<'PY'
import json, sys
try:
    runs = json.load(open(sys.argv[1]))["benchmarks"]
except Exception as e:
    print(f"{sys.argv[2]} / {sys.argv[3]}: no result ({e})"); sys.exit(0)
m = {r["run_name"].split("/")[0]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
def get(k): return m.get(k, float("nan"))
back, base = get("BM_MixerStreamAfterServerReturn"), get("BM_NewClientStreamAfterServerReturn")
there, gone = get("BM_CpuServerThere"), get("BM_CpuServerGone")
call_there, call_gone = get("BM_EngineCallServerThere"), get("BM_EngineCallServerGone")
print(f"{sys.argv[2]} / {sys.argv[3]}: stream back {back:.0f} ms after the server's return "
      f"(a new client {base:.0f} ms, ratio {back / base:.2f}); processor in 2 s: {gone:.0f} ms gone, "
      f"{there:.0f} ms there (ratio {gone / there:.2f}); engine call {call_gone:.0f} ns gone, "
      f"{call_there:.0f} ns there (ratio {call_gone / call_there:.2f})")
PY
  done
done
