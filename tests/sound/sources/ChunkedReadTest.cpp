#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "MuxSeed.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"

using namespace fixtures;

namespace {

// One kind of source, built fresh over the same sound for every use.
struct Kind {
  const char* name;
  std::function<dsSource*()> make;
};

class Sources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    WriteFile(dir_->File("s.wav"), Wave(2, 44100, 16, Pattern(1377 * 4, 2)));
    wave_ = Blob(Wave(2, 44100, 16, Pattern(1377 * 4, 2)));
    wave8_ = Blob(Wave(1, 22050, 8, Pattern(1001, 3)));
    mono_ = Blob(AdpcmItem(1001, 22050, 0, Pattern(AdpcmCodeBytes(1001, 1), 4)));
    stereo_ = Blob(AdpcmItem(1377, 44100, 1, Pattern(AdpcmCodeBytes(1377, 2), 5)));
  }
  static void TearDownTestSuite() {
    for (cvRefPtr* b : {wave_, wave8_, mono_, stereo_}) b->Release();
    delete dir_;
  }

  template <typename T>
  static dsSource* Loaded(cvRefPtr* blob) {
    T* s = new T();
    EXPECT_EQ(s->LoadMem(blob), 1);
    return s;
  }

  static std::vector<Kind> Kinds() {
    return {
        {"wave, memory", [] { return Loaded<dsSourceWave>(wave_); }},
        {"wave 8-bit mono, memory", [] { return Loaded<dsSourceWave>(wave8_); }},
        {"wave, file",
         [] {
           dsSourceWave* w = new dsSourceWave();
           EXPECT_EQ(w->Load(dir_->File("s.wav").c_str(), 0, 0), 1);
           return static_cast<dsSource*>(w);
         }},
        {"adpcm mono (odd length)", [] { return Loaded<dsSourceADPCM>(mono_); }},
        {"adpcm stereo", [] { return Loaded<dsSourceADPCM>(stereo_); }},
        {"decoded copy of adpcm",
         [] {
           dsSource* a = Loaded<dsSourceADPCM>(mono_);
           dsSource* raw = new dsSourceRaw(a);
           a->Release();
           return raw;
         }},
        {"mux of three",
         [] {
           dsSourceMux* m = new dsSourceMux();
           for (cvRefPtr* b : {stereo_, wave_, stereo_}) {
             dsSource* s = b == wave_ ? Loaded<dsSourceWave>(b) : Loaded<dsSourceADPCM>(b);
             EXPECT_EQ(m->AddSource(s, 1), 1);
             s->Release();
           }
           return static_cast<dsSource*>(m);
         }},
    };
  }

  static TempDir* dir_;
  static cvRefPtr *wave_, *wave8_, *mono_, *stereo_;
};

TempDir* Sources::dir_;
cvRefPtr *Sources::wave_, *Sources::wave8_, *Sources::mono_, *Sources::stereo_;

// Reading in requests of any size, 1 to 4096 frames, delivers exactly what
// one request for the whole span does, with and without looping.
TEST_F(Sources, ChunkedReadingEqualsOneShotReading) {
  const int span = 3100;  // more than twice every sound: loops wrap twice
  for (const Kind& kind : Kinds()) {
    for (int loop = 0; loop <= 1; ++loop) {
      dsSource* src = kind.make();
      s_nMuxSeed = 777;
      src->Reset();
      const Bytes whole = ReadFrames(src, span, span, loop);
      ASSERT_FALSE(whole.empty()) << kind.name;
      for (int chunk = 1; chunk <= 4096; ++chunk) {
        s_nMuxSeed = 777;
        src->Reset();
        ASSERT_EQ(ReadFrames(src, span, chunk, loop), whole)
            << kind.name << ", loop " << loop << ", chunk " << chunk;
      }
      src->Release();
    }
  }
}

// SetFormat is public.  Whatever the format is made to claim after a load,
// a request writes exactly its frames in that format and reads nothing
// outside the sound's bytes (the blobs are exactly sized for ASan).
TEST_F(Sources, AClaimedFormatCannotMakeASourceReadOutsideItsSound) {
  const struct {
    int bits, channels, length;
  } claims[] = {{16, 2, 1 << 20}, {16, 1, 1 << 20}, {8, 2, 1 << 20},
                {16, 8, 100000},  {16, 2, -5},      {32, 1, 9999}};
  for (const Kind& kind : Kinds()) {
    for (const auto& c : claims) {
      for (int loop = 0; loop <= 1; ++loop) {
        dsSource* src = kind.make();
        src->Reset();
        src->SetFormat(src->m_nFrequency, c.bits, c.channels, c.length);
        const Bytes got = ReadFrames(src, 5000, 1500, loop);
        EXPECT_EQ(got.size(), 5000u * src->m_nFrameBytes) << kind.name;
        src->Release();
      }
    }
  }
}

}  // namespace
