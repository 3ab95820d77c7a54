#pragma once

// Shared by the mixer's tests: a source of known frames, a scratch folder,
// and the expected output of the mixer computed from its arithmetic.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Sonomix.h"
#include "sonomix/cvLog.h"
#include "sonomix/dsSource.h"
#include "sonomix/dsSourceADPCM.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "support/StubSource.h"
#include "support/Wave.h"

namespace mixertest {

// Plays `lengthFrames` frames that cycle through a fixed list of interleaved
// samples, in any format (8-bit samples are written as their low byte).  With
// `loop` it wraps as often as the request needs.  Counts through Wrote and
// Zero like every source.  Sources of more than 44100 frames are played by a
// voice directly, shorter ones through a decoded copy.
class PatternSource : public testsupport::StubSource {
 public:
  PatternSource(int frequency, int bits, int channels, std::vector<int16_t> samples, int lengthFrames = -1)
      : samples_(std::make_shared<const std::vector<int16_t>>(std::move(samples))) {
    cycle_ = channels > 0 ? static_cast<int>(samples_->size()) / channels : 0;
    SetFormat(frequency, bits, channels, lengthFrames < 0 ? cycle_ : lengthFrames);
  }
  void Reset() override {
    dsSource::Reset();
    pos_ = 0;
  }
  void WriteSamples(void* buffer, int frames, int loop) override {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int done = 0;
    while (done < frames) {
      if (pos_ >= m_nLength) {
        if (!loop || m_nLength == 0) break;
        Reset();
      }
      int n = std::min(frames - done, m_nLength - pos_);
      for (int f = 0; f < n; ++f) {
        for (int c = 0; c < m_nChannels; ++c) {
          int16_t v = (*samples_)[static_cast<size_t>((pos_ + f) % cycle_) * m_nChannels + c];
          if (m_nBits == 16)
            reinterpret_cast<int16_t*>(out)[(done + f) * m_nChannels + c] = v;
          else
            out[(done + f) * m_nFrameBytes + c] = static_cast<unsigned char>(v);
        }
      }
      pos_ += n;
      done += n;
      Wrote(n);
    }
    if (done < frames) Zero(out + done * m_nFrameBytes, frames - done);
  }

  // The samples of frames [first, first + count) as this source plays them
  // without looping (silence past the end).
  std::vector<int16_t> Frames(int first, int count) const {
    std::vector<int16_t> v(static_cast<size_t>(count) * m_nChannels, 0);
    for (int f = 0; f < count && first + f < m_nLength; ++f)
      for (int c = 0; c < m_nChannels; ++c)
        v[static_cast<size_t>(f) * m_nChannels + c] =
            (*samples_)[static_cast<size_t>((first + f) % cycle_) * m_nChannels + c];
    return v;
  }

 private:
  std::shared_ptr<const std::vector<int16_t>> samples_;
  int cycle_ = 0;
  int pos_ = 0;
};

// A deterministic pattern that covers the whole 16-bit range and both signs.
inline std::vector<int16_t> Ramp(int count, int seed) {
  std::vector<int16_t> v(count);
  uint32_t x = 2463534242u ^ static_cast<uint32_t>(seed);
  for (int i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v[i] = static_cast<int16_t>(x & 0xffff);
  }
  return v;
}

inline std::vector<int16_t> Constant(int count, int16_t value) {
  return std::vector<int16_t>(count, value);
}

// What one voice adds to the accumulator: the mixer's arithmetic written
// plainly.  `acc` holds 2 x outputFrames accumulators; the voice covers
// output frames from `first`.
inline void AddVoice(std::vector<int64_t>& acc, int first, const std::vector<int16_t>& samples, int frequency,
                     int channels, float volume, float master) {
  int gain = static_cast<int>(volume * master * 256.0f);
  int frames = static_cast<int>(samples.size()) / channels;
  int repeat = frequency == 22050 ? 2 : 1;
  for (int i = 0; i < frames; ++i) {
    int64_t l = static_cast<int64_t>(samples[i * channels]) * gain;
    int64_t r = channels == 1 ? l : static_cast<int64_t>(samples[i * channels + 1]) * gain;
    for (int k = 0; k < repeat; ++k) {
      size_t out = 2 * static_cast<size_t>(first + i * repeat + k);
      if (out + 1 >= acc.size()) continue;
      acc[out] += l;
      acc[out + 1] += r;
    }
  }
}

inline std::vector<int16_t> Clip(const std::vector<int64_t>& acc) {
  std::vector<int16_t> out(acc.size());
  for (size_t i = 0; i < acc.size(); ++i) {
    int64_t s = acc[i] >> 8;
    out[i] = static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
  }
  return out;
}

using testsupport::ReadFile;

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The mixer tests' scratch folder (its log folder among others).
class ScratchDir : public testsupport::ScratchFolder {
 public:
  ScratchDir() : ScratchFolder("sonomix") {}
};

// Chooses SDL's audio driver for this test program before SDL starts.  Set
// here rather than by the test runner, so that running a test binary by hand
// behaves the same.  The disk driver writes every block to `file` and waits
// `delayMs` after each one.
inline bool UseAudioDriver(const char* driver, const char* file = nullptr, const char* delayMs = nullptr) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (file != nullptr) setenv("SDL_DISKAUDIOFILE", file, 1);
  if (delayMs != nullptr) setenv("SDL_DISKAUDIODELAY", delayMs, 1);
  return true;
}

inline Sonomix* NewMixer(const ScratchDir& dir) {
  return static_cast<Sonomix*>(dsWrapGetApi(dir.Prefix().c_str()));
}

inline std::string LogText(const ScratchDir& dir) {
  cvFlushLog();
  return ReadFile(dir.File("dsWrapLog.txt"));
}

}  // namespace mixertest

namespace mixertest {

// A RIFF/WAVE image of 16-bit (or 8-bit) integer PCM.
inline std::string WaveImage(int frequency, int bits, int channels, const std::vector<int16_t>& samples) {
  const testsupport::Bytes image = testsupport::Wave(channels, frequency, bits, samples);
  return std::string(image.begin(), image.end());
}

// An ADPCM001 image of the given samples (one interleaved code stream).
inline std::string AdpcmImage(int frequency, int channels, std::vector<int16_t> samples) {
  int frames = static_cast<int>(samples.size()) / channels;
  std::vector<char> codes((samples.size() + 1) / 2);
  AdpcmState state = {};
  adpcm_coder(samples.data(), codes.data(), static_cast<int>(samples.size()), &state);
  const testsupport::Bytes item = testsupport::AdpcmItem(frames, frequency, channels == 2 ? 1 : 0,
                                                         testsupport::Bytes(codes.begin(), codes.end()));
  return std::string(item.begin(), item.end());
}

using testsupport::WriteFile;

}  // namespace mixertest
