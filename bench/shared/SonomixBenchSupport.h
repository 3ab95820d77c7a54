#pragma once
// Setup shared by the benchmarks that drive Sonomix's mixing engine
// directly, without an audio device: a source over samples held in memory
// and a mixer object whose log goes to a scratch folder.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Sonomix.h"
#include "sonomix/dsSource.h"
#include "support/ScratchFolder.h"
#include "support/StubSource.h"

namespace bench_support {

// Signed 16-bit interleaved frames.  A voice decodes a copy of a source of
// at most one second when it is created, as it would for a sound effect.
class MemorySource : public testsupport::StubSource {
 public:
  MemorySource(std::vector<int16_t> samples, int channels) : samples_(std::move(samples)) {
    SetFormat(44100, 16, channels, static_cast<int>(samples_.size()) / channels);
  }
  void WriteSamples(void* buffer, int frames, int) override {
    int left = m_nLength - m_nWritten;
    int n = frames < left ? frames : left;
    memcpy(buffer, samples_.data() + static_cast<size_t>(m_nWritten) * m_nChannels,
           static_cast<size_t>(n) * m_nFrameBytes);
    Wrote(n);
    if (n < frames) Zero(static_cast<char*>(buffer) + static_cast<size_t>(n) * m_nFrameBytes, frames - n);
  }

 private:
  std::vector<int16_t> samples_;
};

// Uniform noise in [-amplitude, amplitude), the same for the same seed.
inline std::vector<int16_t> Noise(int seed, size_t samples, int amplitude) {
  std::vector<int16_t> out(samples);
  uint32_t x = 0x9e3779b9u * static_cast<uint32_t>(seed + 1);
  for (int16_t& s : out) {
    x = x * 1664525u + 1013904223u;
    int32_t full = static_cast<int16_t>(x >> 16);
    s = static_cast<int16_t>(full * amplitude / 32768);
  }
  return out;
}

// The library's one mixer object; its log goes to a fresh scratch folder.
inline Sonomix* NewMixer() {
  static const testsupport::ScratchFolder folder("sonomix-bench");
  static const std::string prefix = folder.Prefix();
  return static_cast<Sonomix*>(dsWrapGetApi(prefix.c_str()));
}

// A looping voice on a decoded copy of `samples`, added to `mixer`; its handle.
inline unsigned int AddLoopingVoice(Sonomix* mixer, std::vector<int16_t> samples, int channels,
                                    float volume) {
  MemorySource* source = new MemorySource(std::move(samples), channels);
  dsBuffer* voice = new dsBuffer(source, 0);
  source->Release();
  voice->SetVolume(volume);
  voice->Play(1);
  return mixer->AdoptVoice(voice);
}

}  // namespace bench_support
