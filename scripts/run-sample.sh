#!/usr/bin/env bash
# Builds the launcher, both sound libraries and the sample game, assembles
# SampleGame.app, installs it under ./install and runs it.
#
# On a desktop a window opens and the sound and music are heard.  Without a
# display SDL's dummy video driver is used; without an audio device the mixer
# writes its blocks to a file (SDL's disk driver) and the music player renders
# to another (FluidSynth's file driver), and at the end sox turns the two into
# one WAV of what would have been heard and a spectrogram picture.
#
# Environment: SAMPLEGAME_DEMO_SECONDS (length of the demo, default 10),
# SAMPLEGAME_HEADLESS=1 (capture to files even on a desktop), and any
# argument is passed to the game (for example -restart, or -Uninstall).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# A build folder of its own, without the tests and benchmarks: only what the
# bundle needs is compiled.
BUILD=$ROOT/build-sample
OUT=$BUILD/run

bash scripts/install-deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAMESHELL_TESTS=OFF -DGAMESHELL_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target samplegame_bundle
cmake --install "$BUILD" --prefix "$ROOT/install" >/dev/null
APP=$ROOT/install/SampleGame.app
EXE=$APP/Contents/MacOS/SampleGame

has_display() { [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; }
has_audio_device() {
  # A sound server, or a playback device the process may open.
  local run=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}
  [ -S "$run/pulse/native" ] || [ -S "$run/pipewire-0" ] && return 0
  local dev
  for dev in /dev/snd/pcmC*p; do
    [ -w "$dev" ] && return 0
  done
  return 1
}

capture=0
if [ "${SAMPLEGAME_HEADLESS:-0}" = 1 ] || ! has_audio_device; then capture=1; fi
if [ "${SAMPLEGAME_HEADLESS:-0}" = 1 ] || ! has_display; then
  export SDL_VIDEODRIVER=dummy
  echo "run-sample: no display: SDL's dummy video driver (the window exists, unseen)"
fi
rm -rf "$OUT"
mkdir -p "$OUT"
if [ $capture = 1 ]; then
  echo "run-sample: no audio device: capturing the mixer and the music to files"
  # The disk driver writes one 4096-frame block (about 93 ms of sound) after
  # each delay; 90 ms keeps the capture at the pace of the music, which
  # FluidSynth's file driver renders in real time.
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$OUT/mixer.raw SDL_DISKAUDIODELAY=90
  export TUNEBOX_AUDIO_DRIVER=file TUNEBOX_AUDIO_FILE=$OUT/music.wav
fi

# The launcher finds its Resources folder and its engine from argv[0].
echo "run-sample: starting $EXE $*"
start=$(date +%s%N)
status=0
timeout --foreground 120 "$EXE" "$@" || status=$?
ms=$((($(date +%s%N) - start) / 1000000))
printf 'run-sample: the game ran %d.%01d s and exited with status %d\n' $((ms / 1000)) $((ms % 1000 / 100)) "$status"

# The game keeps uninstall.log pointing at the data folder it really used.
list=$APP/Contents/Resources/uninstall.log
data=
if [ -f "$list" ]; then data=$(sed -n 's/^File:\(.*\)dsWrapLog\.txt$/\1/p' "$list" | head -n 1); fi
data=${data:-$HOME/Library/Application Support/Quillmarsh/SampleGame/}
echo
echo "Logs:"
echo "  launcher and game: ${data}SampleGame.txt"
echo "  mixer:             ${data}dsWrapLog.txt"

if [ $capture = 1 ]; then
  inputs=()
  if [ -s "$OUT/mixer.raw" ]; then
    sox -q -t raw -r 44100 -e signed -b 16 -c 2 -L "$OUT/mixer.raw" "$OUT/mixer.wav"
    inputs+=("$OUT/mixer.wav")
  fi
  if [ -s "$OUT/music.wav" ]; then
    # In the mixer's layout, whatever the synthesizer wrote.
    sox -q "$OUT/music.wav" -r 44100 -b 16 -c 2 "$OUT/music-44k.wav"
    inputs+=("$OUT/music-44k.wav")
  fi
  # Summed at full level (sox would otherwise halve each input), then scaled
  # to just below full scale.
  if [ ${#inputs[@]} -eq 2 ]; then
    sox -q -m -v 1 "${inputs[0]}" -v 1 "${inputs[1]}" "$OUT/SampleGame.wav" gain -n -1
  elif [ ${#inputs[@]} -eq 1 ]; then
    sox -q "${inputs[0]}" "$OUT/SampleGame.wav" gain -n -1
  fi
  if [ -s "$OUT/SampleGame.wav" ]; then
    sox -q "$OUT/SampleGame.wav" -n spectrogram -x 1200 -y 513 -t "SampleGame: what would have been heard" \
      -o "$OUT/SampleGame.png"
    echo "Captures:"
    echo "  mixer blocks:      $OUT/mixer.wav"
    echo "  music:             $OUT/music-44k.wav"
    echo "  what was played:   $OUT/SampleGame.wav ($(soxi -d "$OUT/SampleGame.wav"))"
    echo "  its spectrogram:   $OUT/SampleGame.png"
  elif [[ " $* " != *" -Uninstall "* ]]; then
    echo "run-sample: nothing was captured" >&2
    status=1
  fi
fi
exit "$status"
