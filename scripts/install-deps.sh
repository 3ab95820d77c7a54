#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sample game need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl1.2-dev libplist-dev libx11-dev
  # The SDL 1.2 interface over SDL 2, beside the classic library (tests run on both).
  libsdl1.2-compat
  libfluidsynth-dev fluidsynth timgm6mb-soundfont planetblupi-music-midi
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  sox ffmpeg
  xvfb python3
  desktop-file-utils xdg-utils libglib2.0-bin
  pulseaudio pulseaudio-utils openbox zenity xdotool x11-utils
  # Wayland: the launcher's activation request (protocol description, client
  # library, SDL 2's window information), and the tests' headless session.
  wayland-protocols libwayland-dev libwayland-bin libsdl2-dev
  sway xwayland grim x11-xserver-utils
  gnuplot-nox libsdl-mixer1.2-dev libopenal-dev libsndfile1-dev
  # Crash reports: libdw reads the symbols and lines; eu-addr2line checks them in the tests.
  libdw-dev elfutils
  # A game's Debian package and archive, checked as a player's system meets them.
  dpkg-dev file lintian appstream bubblewrap
  # The desktop tests' second sound server: PipeWire with its session manager,
  # its PulseAudio server and the session bus the manager needs.
  pipewire pipewire-pulse wireplumber dbus-daemon
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
