// The mixing engine driven block by block through OnCallback, without a
// device: the arithmetic, the ends of voices, the stream reports and the
// limits of the fixed buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MixerTestSupport.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceWave.h"

namespace {

const bool kDriverChosen = mixertest::UseAudioDriver("dummy");

using mixertest::AddVoice;
using mixertest::Clip;
using mixertest::Constant;
using mixertest::PatternSource;
using mixertest::Ramp;

// Longer than the decoding limit, so voices play the pattern source itself.
const int kLong = 50000;

std::vector<unsigned int> g_reported;
std::vector<std::vector<int>> g_statusAtReport;
Sonomix* g_mixer = nullptr;

void RecordReport(unsigned int handle) {
  g_reported.push_back(handle);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixer_ = mixertest::NewMixer(dir_);
    g_mixer = mixer_;
    g_reported.clear();
    g_statusAtReport.clear();
  }
  void TearDown() override {
    for (unsigned int h : handles_) mixer_->RemoveBuffer(h);
    mixer_->Release();
    g_mixer = nullptr;
  }

  // A voice on `source` (the test's reference is handed over), started.
  unsigned int Voice(dsSource* source, int stream = 0, int loop = 0, float volume = 1.0f) {
    dsBuffer* voice = new dsBuffer(source, stream);
    source->Release();
    voice->SetVolume(volume);
    if (loop >= 0) voice->Play(loop);
    handles_.push_back(mixer_->AdoptVoice(voice));
    return handles_.back();
  }

  std::vector<int16_t> Block(int frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0x5555);
    mixer_->OnCallback(out.data(), 4 * frames);
    return out;
  }

  mixertest::ScratchDir dir_;
  Sonomix* mixer_ = nullptr;
  std::vector<unsigned int> handles_;
};

TEST_F(EngineTest, OneVoiceFollowsTheFixedPointArithmetic) {
  struct Case {
    const char* name;
    int frequency, channels;
    float volume, master;
  } cases[] = {
      {"44100 mono, unchanged", 44100, 1, 1.0f, 1.0f},
      {"44100 stereo, unchanged", 44100, 2, 1.0f, 1.0f},
      {"22050 mono, each frame twice", 22050, 1, 1.0f, 1.0f},
      {"22050 stereo, each frame twice", 22050, 2, 1.0f, 1.0f},
      {"volume 0.5", 44100, 2, 0.5f, 1.0f},
      {"volume 0.7 (gain 179)", 44100, 1, 0.7f, 1.0f},
      {"master 0.5", 44100, 2, 1.0f, 0.5f},
      {"volume and master", 22050, 2, 0.8f, 0.3f},
      {"gain 0", 44100, 2, 0.003f, 1.0f},
  };
  const int n = 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mixer_->SetMasterVolume(c.master);
    auto* source = new PatternSource(c.frequency, 16, c.channels, Ramp(3000 * c.channels, c.channels), kLong);
    std::vector<int16_t> played = source->Frames(0, c.frequency == 22050 ? n / 2 : n);
    unsigned int h = Voice(source, 0, 0, c.volume);

    std::vector<int64_t> acc(2 * n, 0);
    AddVoice(acc, 0, played, c.frequency, c.channels, c.volume, c.master);
    EXPECT_EQ(Block(n), Clip(acc));

    mixer_->RemoveBuffer(h);
  }
}

TEST_F(EngineTest, GainRoundsTowardMinusInfinityAndTruncates) {
  struct Case {
    float volume;
    std::vector<int16_t> in, out;
  } cases[] = {
      {0.5f, {-1, 3, -32768, 32767, 1, -3}, {-1, 1, -16384, 16383, 0, -2}},
      {0.7f, {1000, -1000, 256, -256}, {699, -700, 179, -179}},  // gain 179
      {0.003f, {32767, -32768}, {0, 0}},                         // gain 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    unsigned int h = Voice(new PatternSource(44100, 16, 1, c.in, kLong), 0, 0, c.volume);
    std::vector<int16_t> out = Block(static_cast<int>(c.in.size()));
    for (size_t i = 0; i < c.in.size(); ++i) {
      EXPECT_EQ(out[2 * i], c.out[i]) << "sample " << i;
      EXPECT_EQ(out[2 * i + 1], c.out[i]) << "sample " << i << ", right";
    }
    mixer_->RemoveBuffer(h);
  }
  EXPECT_EQ(mixertest::Count(mixertest::LogText(dir_), "Can't mix"), 0u);
}

TEST_F(EngineTest, VoicesAddUpAndTheSumIsClipped) {
  // Two full-scale voices clip at both ends; a 22050 Hz stereo voice and a
  // 44100 Hz voice are heard together.
  Voice(new PatternSource(44100, 16, 2, {32767, -32768}, kLong));
  Voice(new PatternSource(44100, 16, 2, {32767, -32768}, kLong));
  std::vector<int16_t> out = Block(64);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(out[2 * i], 32767);
    ASSERT_EQ(out[2 * i + 1], -32768);
  }
  for (unsigned int h : handles_) mixer_->RemoveBuffer(h);

  auto* slow = new PatternSource(22050, 16, 2, Ramp(2000, 7), kLong);
  auto* fast = new PatternSource(44100, 16, 1, Ramp(1500, 8), kLong);
  std::vector<int64_t> acc(2 * 1000, 0);
  AddVoice(acc, 0, slow->Frames(0, 500), 22050, 2, 1.0f, 1.0f);
  AddVoice(acc, 0, fast->Frames(0, 1000), 44100, 1, 0.6f, 1.0f);
  Voice(slow);
  Voice(fast, 0, 0, 0.6f);
  EXPECT_EQ(Block(1000), Clip(acc));
}

TEST_F(EngineTest, NoVoicesGiveSilenceAndAStoppedVoiceIsNotHeard) {
  std::vector<int16_t> silence(2 * 512, 0);
  EXPECT_EQ(Block(512), silence);
  Voice(new PatternSource(44100, 16, 1, Constant(10, 1234), kLong), 0, -1);  // never started
  EXPECT_EQ(Block(512), silence);
}

TEST_F(EngineTest, UnmixableFormatsAreLoggedSilentAndEndOnTime) {
  // Blocks of 1000 frames; all three voices are 44100-rate-length 4500
  // frames, so they end in the fifth block.
  cvLogf("-- start\n");
  const int length = 4500;
  unsigned int eightBit = Voice(new PatternSource(44100, 8, 1, {200, 10}, kLong), 1);
  unsigned int odd = Voice(new PatternSource(48000, 16, 2, {30000, -30000}, kLong), 1);
  unsigned int quiet = Voice(new PatternSource(48000, 16, 2, {30000, -30000}, kLong), 1, 0, 0.001f);
  for (unsigned int h : {eightBit, odd, quiet}) mixer_->FindBuffer(h)->m_pSource->m_nLength = length;
  mixer_->SetStreamCallback(RecordReport);

  std::vector<int16_t> silence(2 * 1000, 0);
  for (int block = 1; block <= 6; ++block) {
    EXPECT_EQ(Block(1000), silence) << "block " << block;
    if (block < 5) {
      EXPECT_TRUE(g_reported.empty()) << "block " << block;
    } else if (block == 5) {
      EXPECT_EQ(g_reported, (std::vector<unsigned int>{quiet, odd, eightBit}));
    }
  }
  EXPECT_EQ(g_reported.size(), 3u) << "each end is reported once";
  std::string log = mixertest::LogText(dir_);
  log = log.substr(log.find("-- start\n"));
  EXPECT_EQ(mixertest::Count(log, "Can't mix 8 bits!\n"), 5u);
  EXPECT_EQ(mixertest::Count(log, "Can't mix 48000hz!\n"), 5u) << "the silent one logs nothing";
}

TEST_F(EngineTest, EveryEndedStreamIsReportedOnceInListOrderAfterMixing) {
  // 40 stream voices end in the same block (more than a fixed table of 16
  // would hold), two ordinary voices end with them and are not reported.
  std::vector<unsigned int> streams;
  for (int i = 0; i < 40; ++i) {
    auto* s = new PatternSource(44100, 16, 1, Constant(10, 100), kLong);
    s->m_nLength = 700 + i;  // all end in the first block of 1024
    streams.insert(streams.begin(), Voice(s, 1));
  }
  Voice(new PatternSource(44100, 16, 1, Constant(10, 100), 44200), 0);
  auto* plain = new PatternSource(44100, 16, 1, Constant(10, 100), kLong);
  plain->m_nLength = 100;
  Voice(plain, 0);
  mixer_->SetStreamCallback([](unsigned int handle) {
    g_reported.push_back(handle);
    std::vector<int> statuses;
    for (dsBuffer* v = g_mixer->FirstVoice(); v != nullptr; v = v->m_pNext)
      statuses.push_back(v->GetStatus());
    g_statusAtReport.push_back(statuses);
  });

  Block(1024);
  EXPECT_EQ(g_reported, streams) << "newest voice first, every one of them";
  // Reports come after the whole block is mixed: every ended voice is already stopped.
  for (const std::vector<int>& s : g_statusAtReport)
    EXPECT_EQ(std::count(s.begin(), s.end(), 0), 41) << "40 streams and the short plain voice";

  g_reported.clear();
  Block(1024);
  EXPECT_TRUE(g_reported.empty()) << "a stopped stream is not reported again";

  // Without a callback the ends pass silently, and a later callback does
  // not receive stale reports.
  mixer_->SetStreamCallback(nullptr);
  mixer_->Play(streams[0], 0);
  Block(1024);
  EXPECT_EQ(mixer_->GetStatus(streams[0]), 0);
  mixer_->SetStreamCallback(RecordReport);
  Block(1024);
  EXPECT_TRUE(g_reported.empty());
}

// Devices hand out blocks of other lengths than the 4096 frames asked for
// (PulseAudio gives 2048 on the classic SDL 1.2 and 4096 over SDL 2): the
// sound is the same, frame for frame, whatever the block length.
TEST_F(EngineTest, SameSoundWhateverBlockLengthTheDeviceHandsOut) {
  const int total = 3 * 4096;
  std::vector<int16_t> reference;
  for (int frames : {4096, 2048, 1024, 1000}) {
    SCOPED_TRACE(frames);
    for (unsigned int h : handles_) mixer_->RemoveBuffer(h);
    handles_.clear();
    Voice(new PatternSource(44100, 16, 2, Ramp(2 * 3001, 1), kLong), 0, 1, 0.8f);
    Voice(new PatternSource(22050, 16, 1, Ramp(1703, 2), kLong), 0, 1, 0.6f);
    Voice(new PatternSource(44100, 16, 1, Ramp(5000, 3)), 0, 0, 1.0f);
    std::vector<int16_t> out;
    for (int done = 0; done < total; done += frames) {
      std::vector<int16_t> block = Block(std::min(frames, total - done));
      out.insert(out.end(), block.begin(), block.end());
    }
    if (reference.empty())
      reference = out;
    else
      EXPECT_EQ(out, reference);
  }
}

TEST_F(EngineTest, OneShotEndsAfterItsLastBlockAndPlayRestartsFromTheFirstFrame) {
  auto* s = new PatternSource(44100, 16, 2, Ramp(2 * 3000, 3), kLong);
  s->m_nLength = 2500;
  std::vector<int16_t> first = s->Frames(0, 1000);
  std::vector<int64_t> tail(2 * 1000, 0);
  AddVoice(tail, 0, s->Frames(2000, 500), 44100, 2, 1.0f, 1.0f);
  unsigned int h = Voice(s, 1);
  mixer_->SetStreamCallback(RecordReport);

  std::vector<int64_t> head(2 * 1000, 0);
  AddVoice(head, 0, first, 44100, 2, 1.0f, 1.0f);
  EXPECT_EQ(Block(1000), Clip(head));
  Block(1000);
  EXPECT_EQ(mixer_->GetStatus(h), 1);
  EXPECT_EQ(Block(1000), Clip(tail)) << "the last block is mixed, padded with silence";
  EXPECT_EQ(mixer_->GetStatus(h), 0);
  EXPECT_EQ(g_reported, std::vector<unsigned int>{h});

  mixer_->Play(h, 0);
  EXPECT_EQ(Block(1000), Clip(head)) << "Play rewinds";

  // Looping: the voice plays on past its end.
  mixer_->Play(h, 1);
  for (int i = 0; i < 5; ++i) Block(1000);
  EXPECT_EQ(mixer_->GetStatus(h), 2);
  EXPECT_EQ(g_reported.size(), 1u);
}

TEST_F(EngineTest, StreamedFileCutShortEndsWhenItsDataRunsOut) {
  // Longer than the decoding limit, so the voice reads the file as it plays.
  const int frames = 60000;
  std::string path = dir_.File("cut.wav");
  std::string image = mixertest::WaveImage(44100, 16, 2, Ramp(2 * frames, 5));
  mixertest::WriteFile(path, image);
  auto* source = new dsSourceWave();
  source->Init(44100);
  ASSERT_EQ(source->Load(path.c_str(), 0, 0), 1);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(image.size() - 4 * (frames - 5000))), 0);

  unsigned int h = Voice(source, 1);
  mixer_->SetStreamCallback(RecordReport);
  for (int i = 0; i < 10 && mixer_->GetStatus(h) != 0; ++i) Block(4096);
  EXPECT_EQ(mixer_->GetStatus(h), 0) << "a voice whose file was cut short must still end";
  EXPECT_EQ(g_reported, std::vector<unsigned int>{h});
}

TEST_F(EngineTest, EmptySourceMixesOneSilentBlockAndEndsAtOnce) {
  unsigned int h = Voice(new PatternSource(44100, 16, 2, {}, 0), 1);
  mixer_->SetStreamCallback(RecordReport);
  EXPECT_EQ(Block(256), std::vector<int16_t>(512, 0));
  EXPECT_EQ(mixer_->GetStatus(h), 0);
  EXPECT_EQ(g_reported, std::vector<unsigned int>{h});
}

TEST_F(EngineTest, LongBlocksAndWideVoicesAreMixedInPiecesWithoutOverflow) {
  // A device block of 20001 frames is longer than the accumulator (8192),
  // and a six-channel voice asks for more than the sample buffer holds.
  struct VoiceSpec {
    int frequency, channels;
    float volume;
  } specs[] = {{44100, 2, 1.0f}, {22050, 1, 0.9f}, {22050, 2, 0.5f}, {44100, 6, 0.75f}, {44100, 1, 0.3f}};
  const int n = 20001;
  std::vector<int64_t> acc(2 * n, 0);
  int seed = 0;
  for (const VoiceSpec& v : specs) {
    auto* s = new PatternSource(v.frequency, 16, v.channels, Ramp(v.channels * 7001, ++seed), 60000);
    std::vector<int16_t> frames = s->Frames(0, v.frequency == 22050 ? n / 2 : n);
    if (v.channels > 2) {  // left and right are the first two channels of each frame
      std::vector<int16_t> lr;
      for (size_t f = 0; f < frames.size() / v.channels; ++f) {
        lr.push_back(frames[f * v.channels]);
        lr.push_back(frames[f * v.channels + 1]);
      }
      frames = lr;
    }
    AddVoice(acc, 0, frames, v.frequency, v.channels > 2 ? 2 : v.channels, v.volume, 1.0f);
    Voice(s, 0, 0, v.volume);
  }
  std::vector<int16_t> out = Block(n);
  std::vector<int16_t> expected = Clip(acc);
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
}

TEST_F(EngineTest, VoiceWhoseFrameExceedsTheSampleBufferEndsAtOnce) {
  // 20000 channels of 16 bits: 40000 bytes per frame, more than the whole
  // sample buffer.  It cannot be asked for anything, so it ends, reported.
  auto* huge = new PatternSource(44100, 16, 20000, Constant(20000 * 2, 1000), kLong);
  unsigned int h = Voice(huge, 1, 1);
  Voice(new PatternSource(44100, 16, 1, {500}, kLong));
  mixer_->SetStreamCallback(RecordReport);
  EXPECT_EQ(Block(256), std::vector<int16_t>(512, 500)) << "the others still play";
  EXPECT_EQ(mixer_->GetStatus(h), 0);
  EXPECT_EQ(g_reported, std::vector<unsigned int>{h});
}

TEST_F(EngineTest, ManyFullScaleVoicesCannotOverflowTheAccumulator) {
  struct Case {
    const char* name;
    int positive, negative;  // voices, positives newest (mixed first)
    int16_t expected;
  } cases[] = {
      {"300 at +full scale", 300, 0, 32767},
      {"300 at -full scale", 0, 300, -32768},
      {"280 up then 280 down cancel exactly", 280, 280, 0},
      {"600 up, 300 down", 600, 300, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.negative; ++i) Voice(new PatternSource(44100, 16, 1, {-32767}, kLong));
    for (int i = 0; i < c.positive; ++i) Voice(new PatternSource(44100, 16, 1, {32767}, kLong));
    EXPECT_EQ(Block(64), std::vector<int16_t>(128, c.expected));
    for (unsigned int h : handles_) mixer_->RemoveBuffer(h);
    handles_.clear();
  }
}

TEST_F(EngineTest, StreamCallbackMayUseHandleOperations) {
  // Inside the report the engine frees the reported voice and another one
  // that is also due, restarts a third, and creates a new voice.
  std::vector<unsigned int> h;
  for (int i = 0; i < 4; ++i) {
    auto* s = new PatternSource(44100, 16, 1, Constant(4, 1000), kLong);
    s->m_nLength = 100;
    h.push_back(Voice(s, 1));
  }
  static std::vector<unsigned int> s_h;
  static unsigned int s_created;
  s_h = h;
  s_created = 0;
  mixer_->SetStreamCallback([](unsigned int handle) {
    g_reported.push_back(handle);
    if (handle == s_h[3]) {
      g_mixer->FreeBuffer(handle);
      g_mixer->FreeBuffer(s_h[2]);  // also due in this block
      g_mixer->Play(s_h[1], 1);
      auto* s = new PatternSource(44100, 16, 1, Constant(4, 1), kLong);
      s_created = g_mixer->CreateBuffer(s, 0);
      s->Release();
    }
    EXPECT_NE(g_mixer->GetStatus(handle), 1);
  });
  // CreateBuffer opens the device, so give the mixer the dummy one.
  ASSERT_EQ(mixer_->Init(), 1);
  mixer_->GetLock();  // this thread plays the audio thread's part
  Block(256);
  mixer_->ReleaseLock();
  mixer_->Shutdown();

  EXPECT_EQ(g_reported, (std::vector<unsigned int>{h[3], h[1], h[0]}))
      << "the freed voice is not reported; the others are, once";
  EXPECT_NE(s_created, 0u);
  handles_.clear();  // Shutdown freed every voice
}

TEST_F(EngineTest, MultiplexingSourceIsPlayedDirectlyAndEndsWithItsSubSource) {
  // Sub-source of 2300 frames: without loop the voice ends (and reports) in
  // the third block of 1000; with loop it plays the sub-source back to back.
  auto make = [] {
    dsSource* mux = g_mixer->CreateMuxSource();
    auto* sub = new PatternSource(44100, 16, 2, Ramp(2 * 2300, 11));
    EXPECT_EQ(mux->AddSource(sub, 1), 1);
    sub->Release();
    return mux;
  };
  PatternSource reference(44100, 16, 2, Ramp(2 * 2300, 11));
  cvLogf("-- start\n");
  unsigned int once = Voice(make(), 1, 0);
  mixer_->SetStreamCallback(RecordReport);
  for (int block = 0; block < 3; ++block) {
    std::vector<int64_t> acc(2 * 1000, 0);
    AddVoice(acc, 0, reference.Frames(1000 * block, 1000), 44100, 2, 1.0f, 1.0f);
    EXPECT_EQ(Block(1000), Clip(acc)) << "block " << block;
    EXPECT_EQ(mixer_->GetStatus(once), block < 2 ? 1 : 0) << "block " << block;
  }
  EXPECT_EQ(g_reported, std::vector<unsigned int>{once});
  std::string log = mixertest::LogText(dir_);
  EXPECT_EQ(log.substr(log.find("-- start\n")).find("Decompressing"), std::string::npos)
      << "a multiplexing source is never decoded into a copy";
  mixer_->RemoveBuffer(once);

  g_reported.clear();
  unsigned int looping = Voice(make(), 1, 1);
  for (int block = 0; block < 8; ++block) {
    std::vector<int64_t> acc(2 * 1000, 0);
    for (int f = 0; f < 1000; ++f) {
      int at = (1000 * block + f) % 2300;
      AddVoice(acc, f, reference.Frames(at, 1), 44100, 2, 1.0f, 1.0f);
    }
    ASSERT_EQ(Block(1000), Clip(acc)) << "block " << block;
  }
  EXPECT_EQ(mixer_->GetStatus(looping), 2);
  EXPECT_TRUE(g_reported.empty());
}

TEST_F(EngineTest, NullUserdataLeavesTheBlockAlone) {
  std::vector<unsigned char> block(64, 0xab);
  AudioCallback(nullptr, block.data(), 64);
  EXPECT_EQ(block, std::vector<unsigned char>(64, 0xab));
  AudioCallback(mixer_, block.data(), 64);
  EXPECT_EQ(block, std::vector<unsigned char>(64, 0));
}

}  // namespace
