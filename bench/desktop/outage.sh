#!/usr/bin/env bash
# A sound server going away under a running engine, on each server kind and
# SDL 1.2 library: the median of 5 outages of a second, from the server
# accepting clients again to each of the engine's streams (mixer, music) at
# it, against a new client started at the return (the server's own player),
# with their ratios; and the engine's CPU (cores) while the server is gone,
# against the same engine with the server there, with their ratio.
# Usage: bench/desktop/outage.sh [BUILD_DIR]  (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
cmake --build "$BUILD" -j 2 --target desktop_outage_bench >/dev/null
COMPAT=$(ls -d /usr/lib/*/sdl12-compat 2>/dev/null | head -1 || true)
for kind in pulseaudio pipewire; do
  for sdl in classic compat; do
    if [ "$sdl" = compat ] && [ -z "$COMPAT" ]; then continue; fi
    json="$BUILD/bench/desktop/outage-$kind-$sdl.json"
    libs=""
    if [ "$sdl" = compat ]; then libs="$COMPAT"; fi
    GAMESHELL_SOUND_SERVER=$kind LD_LIBRARY_PATH=$libs "$BUILD/bench/desktop/desktop_outage_bench" \
      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json > "$json"
    python3 - "$json" "$kind" "$sdl" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"].split("/")[0]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
errors = {r["run_name"].split("/")[0]: r["error_message"] for r in runs if r.get("error_occurred")}
def ms(name):
    return f"{median[name]:.0f} ms" if name in median else "failed: " + errors.get(name, "?")
def ratio(a, b):
    return f"{median[a] / median[b]:.2f}" if a in median and median.get(b, 0) > 0 else "n/a"
there, gone = median.get("BM_EngineCpuServerThere", 0) / 1000, median.get("BM_EngineCpuServerGone", 0) / 1000
cpu = f"{gone / there:.2f}" if there > 0 else "n/a"
print(f"{sys.argv[2]:10} {sys.argv[3]:7}: back after the return, median of 5: mixer {ms('BM_MixerStreamBack')} "
      f"(ratio {ratio('BM_MixerStreamBack', 'BM_NewClientStreamBack')}), music {ms('BM_MusicStreamBack')} "
      f"(ratio {ratio('BM_MusicStreamBack', 'BM_NewClientStreamBack')}) against a new client's "
      f"{ms('BM_NewClientStreamBack')}; engine CPU {there:.3f} cores with the server, {gone:.3f} without, "
      f"ratio {cpu}")
PY
  done
done
