#include <gtest/gtest.h>

#include <thread>

#include "MuxSeed.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"

using namespace fixtures;

namespace {

dsSourceMux* MuxOfWaves(cvRefPtr* blob, int count) {
  dsSourceMux* m = new dsSourceMux();
  for (int i = 0; i < count; ++i) {
    dsSourceWave* w = new dsSourceWave();
    EXPECT_EQ(w->LoadMem(blob), 1);
    EXPECT_EQ(m->AddSource(w, i + 1), 1);
    w->Release();
  }
  return m;
}

// Every mux draws from one library-wide seed.  The audio thread plays one
// mux while the engine's thread plays another (as when it decodes a copy),
// so the seed is shared between threads and must be race-free.
TEST(MuxThreads, MuxesOnTwoThreadsShareTheSeedSafely) {
  cvRefPtr* blob = Blob(Wave(1, 44100, 16, Pattern(6)));
  dsSourceMux* audio = MuxOfWaves(blob, 4);
  dsSourceMux* engine = MuxOfWaves(blob, 3);
  std::thread t([&] {
    for (int i = 0; i < 200; ++i) ReadFrames(audio, 512, 512, 1);
  });
  for (int i = 0; i < 200; ++i) {
    ReadFrames(engine, 512, 512, 1);
    dsSourceRaw* copy = new dsSourceRaw(engine);
    copy->Release();
  }
  t.join();
  EXPECT_NE(s_nMuxSeed.load(), 0u);
  audio->Release();
  engine->Release();
  blob->Release();
}

}  // namespace
