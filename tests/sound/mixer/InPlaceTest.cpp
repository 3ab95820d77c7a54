// The mixer reads decoded copies and in-memory WAVE sources where their
// frames lie instead of having them copied into its sample buffer.  The same
// sound through a class derived from the source (which the mixer must serve
// through WriteSamples) is the yardstick: block for block the output, the
// source's counters and position, the voice's status and the stream reports
// are the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MixerTestSupport.h"
#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"

namespace {

const bool kDriverChosen = mixertest::UseAudioDriver("dummy");

using mixertest::PatternSource;
using mixertest::Ramp;

// Nothing overridden: the same frames, but a class the mixer does not know.
class DerivedWave : public dsSourceWave {};
class DerivedRaw : public dsSourceRaw {
 public:
  explicit DerivedRaw(dsSource* source) : dsSourceRaw(source) {}
};

std::vector<unsigned int> g_reported;
void RecordReport(unsigned int handle) {
  g_reported.push_back(handle);
}

enum Kind { kWave, kWaveOddAddress, kRaw };

struct Case {
  const char* name;
  Kind kind;
  int frequency, channels, frames;
  int loop, stream;
  float volume;
  int blockFrames;
};

struct Trace {
  std::vector<std::vector<int16_t>> blocks;
  std::vector<std::vector<int>> state;  // written, zeroed, position, status, reports
};

class InPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixer_ = mixertest::NewMixer(dir_);
    mixer_->SetStreamCallback(RecordReport);
    g_reported.clear();
  }
  void TearDown() override { mixer_->Release(); }

  // A source of the case's sound, of the exact library class or derived.
  dsSource* MakeSource(const Case& c, bool derived) {
    std::vector<int16_t> samples = Ramp(c.frames * c.channels, c.channels + c.frames);
    if (c.kind == kRaw) {
      PatternSource pattern(c.frequency, 16, c.channels, samples);
      return derived ? new DerivedRaw(&pattern) : new dsSourceRaw(&pattern);
    }
    std::string image = mixertest::WaveImage(c.frequency, 16, c.channels, samples);
    // One byte in front puts every sample on an odd address.
    int skip = c.kind == kWaveOddAddress ? 1 : 0;
    cvRefPtr* whole = new cvRefPtr(nullptr, static_cast<int>(image.size()) + skip, 1, 0);
    memcpy(whole->m_pData + skip, image.data(), image.size());
    cvRefPtr* blob = whole->GetSubSet(skip, static_cast<int>(image.size()));
    whole->Release();
    dsSourceWave* wave = derived ? new DerivedWave : new dsSourceWave;
    EXPECT_EQ(wave->LoadMem(blob), 1);
    blob->Release();
    return wave;
  }

  // Plays the case's voice alone for a number of blocks, restarting it once.
  Trace Play(const Case& c, bool derived) {
    dsSource* source = MakeSource(c, derived);
    dsBuffer* voice = new dsBuffer(source, c.stream);
    EXPECT_EQ(voice->m_pSource, source) << "long enough to be played directly";
    source->Release();
    voice->SetVolume(c.volume);
    voice->Play(c.loop);
    unsigned int handle = mixer_->AdoptVoice(voice);
    g_reported.clear();

    Trace trace;
    for (int block = 0; block < 40; ++block) {
      if (block == 3) mixer_->Play(handle, c.loop);
      std::vector<int16_t> out(2 * static_cast<size_t>(c.blockFrames));
      mixer_->OnCallback(out.data(), 4 * c.blockFrames);
      trace.blocks.push_back(out);
      dsSourceWave* wave = dynamic_cast<dsSourceWave*>(voice->m_pSource);
      trace.state.push_back({voice->m_pSource->m_nWritten, voice->m_pSource->m_nZeroed,
                             wave != nullptr ? wave->GetCurrentPos() : -1, mixer_->GetStatus(handle),
                             static_cast<int>(g_reported.size())});
    }
    mixer_->RemoveBuffer(handle);
    return trace;
  }

  mixertest::ScratchDir dir_;
  Sonomix* mixer_ = nullptr;
};

TEST_F(InPlaceTest, SameBlocksCountersEndsAndReportsAsThroughWriteSamples) {
  // 45000 frames: longer than a voice decodes, so it plays the source given.
  const Case cases[] = {
      {"WAVE stereo, one shot", kWave, 44100, 2, 45000, 0, 0, 1.0f, 4096},
      {"WAVE stereo, stream ends and is reported", kWave, 44100, 2, 45000, 0, 1, 0.8f, 4096},
      {"WAVE stereo, looping across block edges", kWave, 44100, 2, 45001, 1, 0, 0.7f, 4093},
      {"WAVE mono, looping", kWave, 44100, 1, 45000, 1, 1, 1.0f, 4096},
      {"WAVE 22050 mono, odd blocks", kWave, 22050, 1, 45000, 1, 0, 0.9f, 4095},
      {"WAVE 22050 stereo, stream", kWave, 22050, 2, 45000, 0, 1, 0.5f, 4096},
      {"WAVE six channels, requests in pieces", kWave, 44100, 6, 45000, 1, 0, 0.75f, 4096},
      {"WAVE, blocks longer than the accumulator", kWave, 44100, 2, 45000, 1, 1, 1.0f, 20001},
      {"WAVE at odd addresses", kWaveOddAddress, 44100, 2, 45000, 1, 0, 0.6f, 4096},
      {"WAVE inaudible still advances", kWave, 44100, 2, 45000, 0, 1, 0.002f, 4096},
      {"decoded copy, one shot stream", kRaw, 44100, 2, 45000, 0, 1, 1.0f, 4096},
      {"decoded copy, looping", kRaw, 44100, 2, 45003, 1, 0, 0.9f, 4096},
      {"decoded copy 22050 stereo", kRaw, 22050, 2, 45000, 1, 1, 1.0f, 4095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace inPlace = Play(c, false);
    Trace copied = Play(c, true);
    ASSERT_EQ(inPlace.state, copied.state);
    for (size_t b = 0; b < copied.blocks.size(); ++b)
      ASSERT_EQ(inPlace.blocks[b], copied.blocks[b]) << "block " << b;
  }
}

TEST_F(InPlaceTest, FirstBlockFollowsTheArithmetic) {
  // The yardstick above could share a fault with the fast path; this anchors
  // the in-place path to the plain arithmetic for each kind of source.
  for (Kind kind : {kWave, kWaveOddAddress, kRaw}) {
    SCOPED_TRACE(kind);
    Case c = {"", kind, 22050, 2, 45000, 0, 0, 0.7f, 4096};
    dsSource* source = MakeSource(c, false);
    dsBuffer* voice = new dsBuffer(source, 0);
    source->Release();
    voice->SetVolume(c.volume);
    voice->Play(0);
    unsigned int handle = mixer_->AdoptVoice(voice);
    std::vector<int16_t> samples = Ramp(c.frames * c.channels, c.channels + c.frames);
    samples.resize(c.blockFrames / 2 * c.channels);
    std::vector<int64_t> acc(2 * c.blockFrames, 0);
    mixertest::AddVoice(acc, 0, samples, c.frequency, c.channels, c.volume, 1.0f);
    std::vector<int16_t> out(2 * c.blockFrames);
    mixer_->OnCallback(out.data(), 4 * c.blockFrames);
    EXPECT_EQ(out, mixertest::Clip(acc));
    mixer_->RemoveBuffer(handle);
  }
}

TEST_F(InPlaceTest, DerivedSourceIsHeardThroughItsOwnWriteSamples) {
  // An engine's class may deliver other frames than its memory holds.
  class Constant : public dsSourceWave {
   public:
    void WriteSamples(void* buffer, int frames, int) override {
      std::vector<int16_t> v(2 * static_cast<size_t>(frames), 1000);
      memcpy(buffer, v.data(), 4 * static_cast<size_t>(frames));
      Wrote(frames);
    }
  };
  Case c = {"", kWave, 44100, 2, 45000, 1, 0, 1.0f, 256};
  std::string image = mixertest::WaveImage(44100, 16, 2, Ramp(2 * c.frames, 9));
  cvRefPtr* blob = new cvRefPtr(nullptr, static_cast<int>(image.size()), 1, 0);
  memcpy(blob->m_pData, image.data(), image.size());
  Constant* source = new Constant;
  ASSERT_EQ(source->LoadMem(blob), 1);
  blob->Release();
  dsBuffer* voice = new dsBuffer(source, 0);
  source->Release();
  voice->Play(1);
  unsigned int handle = mixer_->AdoptVoice(voice);
  std::vector<int16_t> out(2 * c.blockFrames);
  mixer_->OnCallback(out.data(), 4 * c.blockFrames);
  EXPECT_EQ(out, std::vector<int16_t>(out.size(), 1000));
  mixer_->RemoveBuffer(handle);
}

}  // namespace
