/*
 * Builds a WAVE file of a sine tone by computing each sample once and pushing it twice, so both
 * stereo channels carry the same signal, then writes it out with its header.
 */
#include "Tone.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "support/FileText.h"
#include "support/Wave.h"

namespace desktop {

void WriteToneWave(const std::string& path, double hertz, double seconds) {
  const int rate = 44100;
  std::vector<int16_t> samples;
  for (int i = 0; i < int(seconds * rate); ++i) {
    const auto v = int16_t(8000 * std::sin(2 * M_PI * hertz * i / rate));
    samples.push_back(v);
    samples.push_back(v);
  }
  const testsupport::Bytes wave = testsupport::Wave(2, rate, 16, samples);
  testsupport::WriteFile(path, wave);
}

}  // namespace desktop
