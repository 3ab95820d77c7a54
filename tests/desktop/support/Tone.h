#pragma once

#include <string>

namespace desktop {

// A WAVE file of a sine tone, 16-bit stereo at 44100 Hz, at about a quarter
// of full scale: a sound whose presence a detector can tell apart from the
// music's.
void WriteToneWave(const std::string& path, double hertz, double seconds);

}  // namespace desktop
