// Frames read in place are added slice by slice across all voices after the
// voices were asked for them; frames from the sample buffer are added at
// once.  Mixtures of both, whose voices end, wrap and begin runs anywhere in
// a slice, in blocks of every awkward length, follow a model of the engine
// written plainly: block for block the output, every voice's status and the
// stream reports.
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

std::vector<unsigned int> g_reported;
void RecordReport(unsigned int handle) {
  g_reported.push_back(handle);
}

// How a voice's frames reach the mixer: a decoded copy and a WAVE image in
// memory are read in place (and so added in slices); a pattern source longer
// than the decoding limit writes them into the sample buffer.
enum Kind { kDecoded, kWaveInMemory, kThroughBuffer };

struct VoiceSpec {
  Kind kind;
  int frequency, channels;
  int cycle;   // frames of the repeating pattern
  int length;  // frames of the sound
  int loop, stream;
  float volume;
  int16_t constant;  // 0: a ramp over the whole 16-bit range
  int restartBlock;  // Play again before this block; -1: never
};

// Frame f of the sound, sample c.
struct Sound {
  VoiceSpec spec;
  std::vector<int16_t> pattern;
  int16_t At(int f, int c) const { return pattern[static_cast<size_t>(f % spec.cycle) * spec.channels + c]; }
};

Sound MakeSound(const VoiceSpec& v, int seed) {
  size_t samples = static_cast<size_t>(v.cycle) * v.channels;
  return {v, v.constant != 0 ? mixertest::Constant(static_cast<int>(samples), v.constant)
                             : mixertest::Ramp(static_cast<int>(samples), seed)};
}

// The engine's rules, one voice at a time over whole blocks.
struct ModelVoice {
  Sound sound;
  unsigned int handle = 0;
  int position = 0;
  int status = 0;
};

void ModelBlock(std::vector<ModelVoice*>& newestFirst, int frames, int block, std::vector<int64_t>& acc,
                std::vector<unsigned int>& reports) {
  acc.assign(2 * static_cast<size_t>(frames), 0);
  for (ModelVoice* v : newestFirst) {
    const VoiceSpec& s = v->sound.spec;
    if (block == s.restartBlock) {
      v->position = 0;
      v->status = s.loop ? 2 : 1;
    }
    if (v->status == 0) continue;
    int wanted = s.frequency == 22050 ? frames / 2 : frames;
    std::vector<int16_t> samples(static_cast<size_t>(wanted) * s.channels, 0);
    for (int i = 0; i < wanted; ++i) {
      int f = v->position + i;
      if (s.loop) f %= s.length;
      if (f < s.length)
        for (int c = 0; c < s.channels; ++c)
          samples[static_cast<size_t>(i) * s.channels + c] = v->sound.At(f, c);
    }
    mixertest::AddVoice(acc, 0, samples, s.frequency, s.channels, s.volume, 1.0f);
    v->position += wanted;
    if (s.loop) {
      v->position %= s.length;
    } else if (v->position >= s.length) {
      v->status = 0;
      if (s.stream) reports.push_back(v->handle);
    }
  }
}

struct Case {
  const char* name;
  std::vector<int> blockFrames;   // each mixture is played in blocks of each length
  int outputFrames;               // played in all
  std::vector<VoiceSpec> voices;  // oldest first
};

class SliceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixer_ = mixertest::NewMixer(dir_);
    mixer_->SetStreamCallback(RecordReport);
  }
  void TearDown() override { mixer_->Release(); }

  dsBuffer* MakeVoice(const Sound& sound) {
    const VoiceSpec& s = sound.spec;
    dsSource* source;
    if (s.kind == kWaveInMemory) {
      std::vector<int16_t> frames(static_cast<size_t>(s.length) * s.channels);
      for (int f = 0; f < s.length; ++f)
        for (int c = 0; c < s.channels; ++c) frames[static_cast<size_t>(f) * s.channels + c] = sound.At(f, c);
      std::string image = mixertest::WaveImage(s.frequency, 16, s.channels, frames);
      cvRefPtr* blob = new cvRefPtr(nullptr, static_cast<int>(image.size()), 1, 0);
      memcpy(blob->m_pData, image.data(), image.size());
      dsSourceWave* wave = new dsSourceWave;
      EXPECT_EQ(wave->LoadMem(blob), 1);
      blob->Release();
      source = wave;
    } else {
      source = new PatternSource(s.frequency, 16, s.channels, sound.pattern, s.length);
    }
    dsBuffer* voice = new dsBuffer(source, s.stream);
    // The kind of source the voice plays is what puts it on one path or the other.
    EXPECT_EQ(voice->m_pSource == source, s.kind != kDecoded);
    source->Release();
    voice->SetVolume(s.volume);
    voice->Play(s.loop);
    return voice;
  }

  void Play(const Case& c, int blockFrames) {
    std::vector<ModelVoice> model(c.voices.size());
    std::vector<ModelVoice*> newestFirst;
    std::vector<dsBuffer*> voices;
    for (size_t i = 0; i < c.voices.size(); ++i) {
      model[i].sound = MakeSound(c.voices[i], static_cast<int>(i) + 1);
      dsBuffer* voice = MakeVoice(model[i].sound);
      model[i].handle = mixer_->AdoptVoice(voice);
      model[i].status = c.voices[i].loop ? 2 : 1;
      newestFirst.insert(newestFirst.begin(), &model[i]);
      voices.push_back(voice);
    }

    int blocks = (c.outputFrames + blockFrames - 1) / blockFrames;
    for (int b = 0; b < blocks; ++b) {
      for (const ModelVoice& v : model)
        if (v.sound.spec.restartBlock == b) mixer_->Play(v.handle, v.sound.spec.loop);
      std::vector<int64_t> acc;
      std::vector<unsigned int> expectedReports;
      ModelBlock(newestFirst, blockFrames, b, acc, expectedReports);

      g_reported.clear();
      std::vector<int16_t> out(2 * static_cast<size_t>(blockFrames), 0x5555);
      mixer_->OnCallback(out.data(), 4 * blockFrames);
      ASSERT_EQ(out, mixertest::Clip(acc)) << "block " << b;
      ASSERT_EQ(g_reported, expectedReports) << "block " << b;
      for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(voices[i]->GetStatus(), model[i].status) << "block " << b << ", voice " << i;
    }
    for (const ModelVoice& v : model) mixer_->RemoveBuffer(v.handle);
  }

  mixertest::ScratchDir dir_;
  Sonomix* mixer_ = nullptr;
};

TEST_F(SliceTest, MixturesFollowTheEngineWhereverSlicesAndBlocksEnd) {
  // Block lengths on both sides of the 512-frame slice, odd ones, one of a
  // single frame and one longer than the accumulator.
  const std::vector<int> kLengths = {4096, 4095, 1000, 513, 511, 8192, 20001, 1};
  const Case cases[] = {
      {"ends, wraps and new runs inside slices",
       kLengths,
       50000,
       {
           // One-shot stream ending at frame 1000, mid-slice.
           {kDecoded, 44100, 2, 1000, 1000, 0, 1, 1.0f, 0, -1},
           // Wraps every 777 frames; restarted later at a block edge.
           {kDecoded, 44100, 2, 777, 777, 1, 0, 0.8f, 0, 3},
           // 22050 Hz with an odd loop: runs begin at output frames 2 x 333 x k.
           {kDecoded, 22050, 1, 333, 333, 1, 0, 0.9f, 0, -1},
           {kDecoded, 22050, 2, 1001, 1001, 0, 1, 0.7f, 0, -1},
           // Longer than the decoding limit: a WAVE image read in place,
           // ending at frame 45000 (mid-slice) and reported.
           {kWaveInMemory, 44100, 2, 45000, 45000, 0, 1, 0.6f, 0, -1},
           // Six channels: the sample buffer holds 2730 frames, so its second
           // request starts mid-slice.
           {kWaveInMemory, 44100, 6, 45011, 45011, 1, 0, 0.75f, 0, -1},
           // Through the sample buffer, added at once, beside the slices.
           {kThroughBuffer, 44100, 2, 3001, 45001, 1, 0, 0.5f, 0, -1},
           {kThroughBuffer, 22050, 1, 1703, 45000, 0, 1, 1.0f, 0, -1},
           // Inaudible: nothing added, still advances and ends.
           {kDecoded, 44100, 1, 2000, 2000, 0, 1, 0.002f, 0, -1},
       }},
      {"loops so short that their runs outgrow the plan",
       {4096, 4095, 777},
       9000,
       {
           {kDecoded, 44100, 2, 3, 3, 1, 0, 1.0f, 0, -1},
           {kDecoded, 22050, 1, 5, 5, 1, 0, 0.9f, 0, -1},
           {kDecoded, 44100, 2, 2, 2, 1, 0, 0.8f, 0, -1},
           {kDecoded, 44100, 2, 4000, 4000, 0, 1, 0.7f, 0, -1},
       }},
  };
  for (const Case& c : cases)
    for (int blockFrames : c.blockFrames) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockFrames));
      Play(c, blockFrames);
      if (HasFatalFailure()) return;
    }
}

TEST_F(SliceTest, FullScaleSumsBeyondTheAccumulatorStayExact) {
  // More than 255 full-scale products in one sum: read in place, through the
  // sample buffer, or both, with the sample buffer's alone over 255.  Sums
  // between 2^31 and 2^32 show any wrap-around as the opposite clip.
  struct Mixture {
    const char* name;
    int inPlace, throughBuffer;
    int16_t value;
  } mixtures[] = {
      {"300 in place", 300, 0, 32767},
      {"300 in place, negative", 300, 0, -32768},
      {"150 in place, 150 through the buffer", 150, 150, 32767},
      {"100 in place, 300 through the buffer", 100, 300, -32768},
  };
  for (const Mixture& m : mixtures) {
    SCOPED_TRACE(m.name);
    Case c = {m.name, {4096, 1000}, 8192, {}};
    for (int i = 0; i < m.throughBuffer; ++i)
      c.voices.push_back({kThroughBuffer, 44100, 1, 1, 45000, 1, 0, 1.0f, m.value, -1});
    for (int i = 0; i < m.inPlace; ++i)
      c.voices.push_back({kDecoded, 44100, 2, 1, 3000, 1, 0, 1.0f, m.value, -1});
    for (int blockFrames : c.blockFrames) {
      Play(c, blockFrames);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
