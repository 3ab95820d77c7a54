#!/usr/bin/env bash
# bench/midi/compare_cpu.sh [BUILD_DIR] [SECONDS] [FILE]
# CPU used to play the same MIDI file with the same soundfont for the same
# time, side by side: our library (tunebox_play) and FluidSynth's own player
# (fluidsynth -ni), both rendering through FluidSynth's file driver, which
# runs in real time.  Prints user+system seconds of each and their ratio.
set -euo pipefail
BUILD=${1:-build}
SECS=${2:-20}
FILE=${3:-/usr/share/planetblupi/music/music004.mid}
SF2=${TUNEBOX_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
PLAY=$BUILD/bench/midi/tunebox_play
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
[ -x "$PLAY" ] || { echo "build the tunebox_play target first" >&2; exit 1; }
[ -r "$FILE" ] || { echo "no such file: $FILE" >&2; exit 1; }

measure() {  # label, command...
  local label=$1; shift
  /usr/bin/time -f "%U %S %e" -o "$TMP/$label.time" timeout -s INT "$SECS" "$@" >/dev/null 2>&1 || true
  read -r user sys wall <"$TMP/$label.time" < <(tail -n 1 "$TMP/$label.time")
  echo "$label $user $sys $wall"
}

ours=$(TUNEBOX_AUDIO_DRIVER=file TUNEBOX_AUDIO_FILE=$TMP/ours.wav TUNEBOX_SOUNDFONT=$SF2 measure tunebox "$PLAY" "$FILE")
theirs=$(measure fluidsynth fluidsynth -ni -a file -o audio.file.name="$TMP/theirs.wav" "$SF2" "$FILE")
echo "file: $FILE, ${SECS}s of playback, soundfont $SF2"
printf '%-12s %8s %8s %8s\n' player user sys wall
for line in "$ours" "$theirs"; do printf '%-12s %8s %8s %8s\n' $line; done
awk -v a="$ours" -v b="$theirs" 'BEGIN { split(a, x, " "); split(b, y, " ");
  cx = x[2] + x[3]; cy = y[2] + y[3];
  printf "cpu ratio tunebox/fluidsynth: %.2f (%.2fs vs %.2fs)\n", (cy > 0 ? cx / cy : 0), cx, cy }'
