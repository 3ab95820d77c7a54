#pragma once

// The Debian package of game music that the music tests and benchmarks play
// (scripts/install-deps.sh installs it), and where it puts its files.
#include <cstdio>
#include <string>

namespace testsupport {

constexpr char kMidiPackage[] = "planetblupi-music-midi";

// The package's piece number `n`.
inline std::string PackagedMidiFile(int n) {
  char name[64];
  snprintf(name, sizeof name, "/usr/share/planetblupi/music/music%03d.mid", n);
  return name;
}

}  // namespace testsupport
