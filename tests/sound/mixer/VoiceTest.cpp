// Voices seen through their handles: numbering, status, volume, the
// operations on unknown handles, decoded copies, and voices made from files
// and blobs.  Runs on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../../support/NonRegularPaths.h"
#include "MixerTestSupport.h"
#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"

namespace {

// Picks SDL's dummy driver during static initialisation, so it is in place before any fixture
// creates a mixer; the returned value is not read anywhere in this file.
const bool kDriverChosen = mixertest::UseAudioDriver("dummy");

using mixertest::Count;
using mixertest::LogText;
using mixertest::PatternSource;
using mixertest::Ramp;

// Each test gets a fresh mixer whose log file lives in its own scratch directory; TearDown
// releases whichever mixer mixer_ points to at the end, including one a test has replaced.
class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { mixer_ = mixertest::NewMixer(dir_); }
  void TearDown() override { mixer_->Release(); }

  // Makes a 44.1 kHz 16-bit stereo pattern voice of the given length and drops the local reference
  // straight after CreateBuffer, so from then on the voice alone decides whether the source lives.
  unsigned int NewVoice(int frames, int stream = 0) {
    auto* s = new PatternSource(44100, 16, 2, Ramp(64, frames), frames);
    unsigned int h = mixer_->CreateBuffer(s, stream);
    s->Release();
    return h;
  }
  // Log lines written since the last call.
  std::string NewLog() {
    // The whole log is read again on every call and only the text past seen_ is returned; seen_
    // then moves to the end, so a call made right after an action yields just that action's lines.
    std::string all = LogText(dir_);
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  mixertest::ScratchDir dir_;
  Sonomix* mixer_ = nullptr;
  size_t seen_ = 0;
};

// The handle counter is the global g_nNextHandle, not a member, so releasing the mixer and making
// a new one continues the sequence instead of restarting it.
TEST_F(VoiceTest, HandlesCountOnAcrossMixersAndSkipZero) {
  unsigned int first = NewVoice(100);
  EXPECT_EQ(NewVoice(100), first + 1);
  mixer_->Release();
  mixer_ = mixertest::NewMixer(dir_);
  EXPECT_EQ(NewVoice(100), first + 2) << "numbering survives the object";

  // At the wrap the counter hands out 0, which names no voice: refused.
  g_nNextHandle = -1;
  // With the counter at -1 the next handle is 0xffffffff; the call after that wraps to 0, which
  // CreateBuffer refuses by returning 0 and destroying the voice, and numbering then resumes at 1.
  EXPECT_EQ(NewVoice(100), 0xffffffffu);
  // Throws away the log so far, so the two counts below see only the refused creation.
  NewLog();
  EXPECT_EQ(NewVoice(100), 0u);
  std::string log = NewLog();
  EXPECT_EQ(Count(log, "Created with handle 0\n"), 1u);
  EXPECT_EQ(Count(log, " deleted\n"), 1u) << "the refused voice is destroyed:\n" << log;
  EXPECT_EQ(NewVoice(100), 1u);
  // The 0xffffffff voice still exists and was never played, so its status is 0; an unknown handle
  // would give -2.
  EXPECT_EQ(mixer_->GetStatus(0xffffffffu), 0);
}

// Status values as this test fixes them: 0 means stopped or not yet played, 1 playing once, 2
// looping, and any non-zero loop argument (5 here) counts as looping.
TEST_F(VoiceTest, PlayStopAndVolume) {
  unsigned int h = NewVoice(100);
  EXPECT_EQ(mixer_->GetStatus(h), 0) << "a new voice waits for Play";
  mixer_->Play(h, 5);
  EXPECT_EQ(mixer_->GetStatus(h), 2);
  mixer_->Play(h, 0);
  EXPECT_EQ(mixer_->GetStatus(h), 1);
  mixer_->Stop(h);
  EXPECT_EQ(mixer_->GetStatus(h), 0);

  struct Case {
    float in, stored;
  } cases[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}, {INFINITY, 1.0f}, {0.0f, 0.0f}};
  // Voice and master volume follow the same rule: clamp to [0, 1], with NaN stored as 0 and
  // +infinity as 1.
  for (const Case& c : cases) {
    mixer_->SetVolume(h, c.in);
    EXPECT_EQ(mixer_->GetVolume(h), c.stored) << c.in;
    mixer_->SetMasterVolume(c.in);
    EXPECT_EQ(mixer_->GetMasterVolume(), c.stored) << c.in;
  }

  // The setters are accepted, but the getters are expected to keep returning 1, 0 and 0, so none
  // of these three values is stored.
  mixer_->SetRate(h, 2.0f);
  mixer_->SetPan(h, -1.0f);
  mixer_->SetPitch(h, 3.0f);
  EXPECT_EQ(mixer_->GetRate(h), 1.0f);
  EXPECT_EQ(mixer_->GetPan(h), 0.0f);
  EXPECT_EQ(mixer_->GetPitch(h), 0.0f);
}

// Handle 0 is treated as "no voice" and answers with neutral values without logging, while a freed
// handle gives the same values but writes one lookup line per call.
TEST_F(VoiceTest, UnknownHandlesGiveNeutralValuesAndALogLine) {
  unsigned int gone = NewVoice(100);
  mixer_->FreeBuffer(gone);
  NewLog();

  struct Case {
    const char* name;
    std::function<float(unsigned int)> call;
    float missing;
  } cases[] = {
      {"GetStatus", [&](unsigned int h) { return float(mixer_->GetStatus(h)); }, -2.0f},
      {"GetVolume", [&](unsigned int h) { return mixer_->GetVolume(h); }, 0.0f},
      {"GetRate", [&](unsigned int h) { return mixer_->GetRate(h); }, 1.0f},
      {"GetPan", [&](unsigned int h) { return mixer_->GetPan(h); }, 0.0f},
      {"Play", [&](unsigned int h) { return mixer_->Play(h, 1), 0.0f; }, 0.0f},
      {"Stop", [&](unsigned int h) { return mixer_->Stop(h), 0.0f; }, 0.0f},
      {"SetVolume", [&](unsigned int h) { return mixer_->SetVolume(h, 0.5f), 0.0f; }, 0.0f},
      {"SetRate", [&](unsigned int h) { return mixer_->SetRate(h, 0.5f), 0.0f; }, 0.0f},
      {"SetPan", [&](unsigned int h) { return mixer_->SetPan(h, 0.5f), 0.0f; }, 0.0f},
  };
  std::string notFound = "FindBuffer: Handle " + std::to_string(gone) + " not found\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(0), c.missing);
    EXPECT_EQ(NewLog(), "") << "handle 0 is silent";
    EXPECT_EQ(c.call(gone), c.missing);
    EXPECT_EQ(NewLog(), notFound);
  }

  // Freeing goes through a separate lookup that logs under RemoveBuffer, not FindBuffer.
  mixer_->FreeBuffer(0);
  EXPECT_EQ(NewLog(), "");
  mixer_->FreeBuffer(gone);
  EXPECT_EQ(NewLog(), "RemoveBuffer: Handle " + std::to_string(gone) + " not found\n");
  EXPECT_EQ(mixer_->GetPitch(gone), 0.0f);
  mixer_->SetPitch(gone, 1.0f);
  EXPECT_EQ(NewLog(), "") << "pitch never looks the voice up";
}

// The cutoff is counted in frames: 0 and 44100 frames are decoded into a dsSourceRaw of the same
// length and rate that keeps no reference to the original (count stays at the test's 1), while
// 44101 frames are played from the source itself, which gains a reference (2).
TEST_F(VoiceTest, ShortSoundsAreDecodedIntoACopyOfTheirOwn) {
  struct Case {
    int frames;
    bool copied;
  } cases[] = {{0, true}, {44100, true}, {44101, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    auto* s = new PatternSource(22050, 16, 1, Ramp(64, 5), c.frames);
    unsigned int h = mixer_->CreateBuffer(s, 0);
    dsBuffer* voice = mixer_->FindBuffer(h);
    std::string log = NewLog();
    EXPECT_EQ(Count(log, "[dsBuffer] Decompressing source"), c.copied ? 1u : 0u) << log;
    EXPECT_EQ(voice->m_pSource != s, c.copied);
    EXPECT_EQ(s->m_nRefCount, c.copied ? 1 : 2) << "a copy keeps no reference to the original";
    if (c.copied) {
      EXPECT_NE(dynamic_cast<dsSourceRaw*>(voice->m_pSource), nullptr);
      EXPECT_EQ(voice->m_pSource->m_nLength, c.frames);
      EXPECT_EQ(voice->m_pSource->m_nFrequency, 22050);
    }
    mixer_->FreeBuffer(h);
    EXPECT_EQ(s->m_nRefCount, 1) << "freeing the voice leaves the engine's reference alone";
    s->Release();
  }

  // A mux source reports length 0, which would get a decoded copy under the rule above, yet it is
  // played as is.
  dsSource* mux = mixer_->CreateMuxSource();
  ASSERT_NE(mux, nullptr);
  EXPECT_EQ(mux->m_nLength, 0);
  unsigned int h = mixer_->CreateBuffer(mux, 1);
  EXPECT_EQ(Count(NewLog(), "Decompressing"), 0u) << "a multiplexing source is played as is";
  EXPECT_EQ(mixer_->FindBuffer(h)->m_pSource, mux);
  mux->Release();
}

// Both stream flags are checked, and FirstVoice being null shows that no half-built voice was
// registered.
TEST_F(VoiceTest, CreateBufferRefusesANullSource) {
  EXPECT_EQ(mixer_->CreateBuffer(nullptr, 0), 0u);
  EXPECT_EQ(mixer_->CreateBuffer(nullptr, 1), 0u);
  EXPECT_EQ(mixer_->FirstVoice(), nullptr);
}

TEST_F(VoiceTest, FilesAndBlobsChooseTheSourceByTheFirstByte) {
  // Sounds longer than the decoding limit, so the voice shows its source.
  const int frames = 50000;
  std::string wave = mixertest::WaveImage(44100, 16, 1, Ramp(frames, 9));
  std::string adpcm = mixertest::AdpcmImage(44100, 1, std::vector<int16_t>(frames, 1000));

  struct Case {
    const char* name;
    std::string bytes;
    const char* kind;  // null: refused
  } cases[] = {
      {"wave", wave, "wave"},
      {"adpcm", adpcm, "adpcm"},
      {"A but not ADPCM", "ABCDEFGH and more", nullptr},
      {"neither", "hello, world", nullptr},
      {"empty", "", nullptr},
  };
  // Each case is tried once as a streamed file and once as an in-memory blob; a refused image must
  // give handle 0 on both paths.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File("sound.bin");
    mixertest::WriteFile(path, c.bytes);
    cvRefPtr* blob = new cvRefPtr(const_cast<char*>(c.bytes.data()), static_cast<int>(c.bytes.size()), 0, 1);
    for (unsigned int h :
         {mixer_->CreateBufferAndSource(path.c_str(), 1), mixer_->CreateBufferAndSourceMem(blob, 0)}) {
      if (c.kind == nullptr) {
        EXPECT_EQ(h, 0u);
        continue;
      }
      ASSERT_NE(h, 0u);
      dsSource* s = mixer_->FindBuffer(h)->m_pSource;
      // The creating call has already dropped its own reference, so the voice's reference is the
      // only one left.
      EXPECT_EQ(s->m_nRefCount, 1) << "the voice holds the only reference";
      if (std::string(c.kind) == "wave")
        EXPECT_NE(dynamic_cast<dsSourceWave*>(s), nullptr);
      else
        EXPECT_NE(dynamic_cast<dsSourceADPCM*>(s), nullptr);
      // 50000 frames is above the 44100-frame cutoff, so the voice keeps the loader's own source
      // and its type can be checked.
      EXPECT_EQ(s->m_nLength, frames);
      mixer_->FreeBuffer(h);
    }
    blob->Release();
  }

  NewLog();
  EXPECT_EQ(mixer_->CreateBufferAndSource(dir_.File("missing.wav").c_str(), 0), 0u);
  for (const nonregular::Path& p : nonregular::MakePaths(dir_.path())) {
    // h starts at 1 so that a call which never ran cannot pass the check for 0 below.
    unsigned int h = 1;
    EXPECT_TRUE(nonregular::ReturnsWithoutBlocking(
        [&] { h = mixer_->CreateBufferAndSource(p.path.c_str(), 0); }, dir_.File("fifo")))
        << p.what;
    EXPECT_EQ(h, 0u) << p.what;
  }
  EXPECT_EQ(mixer_->CreateBufferAndSource(nullptr, 0), 0u);
  EXPECT_EQ(mixer_->CreateBufferAndSourceMem(nullptr, 0), 0u);
  cvRefPtr empty;
  EXPECT_EQ(mixer_->CreateBufferAndSourceMem(&empty, 0), 0u);
  // These refusals come from the sources or the argument checks; the mixer adds no log lines of
  // its own.
  EXPECT_EQ(NewLog(), "") << "the mixer itself logs nothing for these";
  EXPECT_EQ(mixer_->FirstVoice(), nullptr) << "nothing is left behind";
}

}  // namespace
