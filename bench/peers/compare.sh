#!/usr/bin/env bash
# bench/peers/compare.sh [BUILD_DIR] [OUT_DIR]
# Builds bench_peers, runs Sonomix, SDL_mixer 1.2, OpenAL Soft and the
# summing floor side by side in one run (the ADPCM decoders too), and writes
# results.md (table of CPU cost and ratios), results.png (cost against voice
# count) and peers.json (the raw run) into OUT_DIR, by default
# BUILD_DIR/bench/peers.  REPETITIONS (default 5) sets how often each case
# runs; the table holds medians.  Cases run in random interleaved order, so a
# busy machine weighs on every engine alike.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build}")
OUT=$(realpath -m "${2:-$BUILD/bench/peers}")
REPETITIONS=${REPETITIONS:-5}

bash "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target bench_peers >/dev/null
BENCH="$BUILD/bench/peers/bench_peers"
[ -x "$BENCH" ] || { echo "bench_peers was not built (see cmake's output)" >&2; exit 1; }

mkdir -p "$OUT"
"$BENCH" --benchmark_repetitions="$REPETITIONS" --benchmark_enable_random_interleaving=true \
  --benchmark_out="$OUT/peers.json" --benchmark_out_format=json >"$OUT/peers.txt" 2>&1 ||
  { cat "$OUT/peers.txt" >&2; exit 1; }

COMMAND="REPETITIONS=$REPETITIONS bash bench/peers/compare.sh ${1:-} ${2:-}"
python3 "$HERE/tabulate.py" "$OUT/peers.json" "$OUT/results.md" "$OUT/cost.dat" "${COMMAND% }"

gnuplot <<GNUPLOT
set terminal pngcairo size 720,450 font "sans,10" noenhanced
set output "$OUT/results.png"
set title "CPU per second of 16-bit stereo 44100 Hz audio (4096-frame blocks)"
set xlabel "voices"
set ylabel "CPU ms per audio second"
set logscale xy
set xtics (1, 16, 64, 255)
set xrange [0.8:330]
set key top left
set grid
plot "$OUT/cost.dat" using 1:2 with linespoints lw 2 title "Sonomix", \
     "" using 1:3 with linespoints lw 2 title "SDL_mixer 1.2", \
     "" using 1:4 with linespoints lw 2 title "OpenAL Soft (loopback)", \
     "" using 1:5 with linespoints dt 2 title "floor: summing the sample bytes"
GNUPLOT
rm -f "$OUT/cost.dat"
cat "$OUT/results.md"
echo "written: $OUT/results.md $OUT/results.png $OUT/peers.json"
