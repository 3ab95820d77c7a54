#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "MuxSeed.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"

using namespace fixtures;

namespace {

// Frames in each sub-source; sub-source i holds the sample value i + 1
// throughout, so the output shows which one played.
constexpr int kRunFrames = 8;

struct Mux {
  dsSourceMux* mux = new dsSourceMux();
  std::vector<cvRefPtr*> blobs;
  explicit Mux(int count) {
    for (int i = 0; i < count; ++i) {
      blobs.push_back(Blob(Wave(1, 44100, 16, AsBytes(std::vector<short>(kRunFrames, short(i + 1))))));
      dsSourceWave* w = new dsSourceWave();
      EXPECT_EQ(w->LoadMem(blobs.back()), 1);
      EXPECT_EQ(mux->AddSource(w, i + 1), 1);
      w->Release();
    }
  }
  ~Mux() {
    mux->Release();
    for (cvRefPtr* b : blobs) b->Release();
  }
};

// What one thread heard: whole sub-sources, never the same one twice in a
// row, every one of them.  Returns a description of the first fault, or "".
std::string CheckPlayed(const std::vector<short>& samples, int count) {
  if (samples.size() % kRunFrames != 0) return "a partial request";
  std::set<short> seen;
  short previous = 0;
  for (size_t at = 0; at < samples.size(); at += kRunFrames) {
    short id = samples[at];
    if (id < 1 || id > count) return "frames that no sub-source holds at frame " + std::to_string(at);
    for (int i = 1; i < kRunFrames; ++i)
      if (samples[at + i] != id) return "a sub-source cut short at frame " + std::to_string(at);
    if (id == previous)
      return "sub-source " + std::to_string(id) + " twice in a row at frame " + std::to_string(at);
    previous = id;
    seen.insert(id);
  }
  if (int(seen.size()) != count) return "only " + std::to_string(seen.size()) + " sub-sources played";
  return "";
}

// Steps of the draw that lead from `from` to `to`, or -1 beyond `limit`.
long StepsBetween(uint32_t from, uint32_t to, long limit) {
  for (long steps = 0; steps <= limit; ++steps, from = from * 1664525u + 1013904223u)
    if (from == to) return steps;
  return -1;
}

// Every mux draws from one library-wide seed.  The audio thread plays one
// mux while the engine's thread plays another and decodes a copy of a third,
// so the seed is shared between threads: each mux still keeps its own rules,
// and the seed only ever holds values of its one sequence of draws.  Under
// ThreadSanitizer, a seed that is not updated atomically is reported here.
TEST(MuxThreads, MuxesOnTwoThreadsShareTheSeedSafely) {
  const uint32_t kStart = 4242;
  const int kRequests = 1000, kRequestFrames = 512;
  s_nMuxSeed = kStart;
  Mux audio(4), engine(3), copied(3);
  std::vector<short> audioHeard, engineHeard;
  std::thread t(
      [&] { audioHeard = AsSamples(ReadFrames(audio.mux, kRequests * kRequestFrames, kRequestFrames, 1)); });
  for (int i = 0; i < kRequests; ++i) {
    std::vector<short> heard = AsSamples(ReadFrames(engine.mux, kRequestFrames, kRequestFrames, 1));
    engineHeard.insert(engineHeard.end(), heard.begin(), heard.end());
    dsSourceRaw* copy = new dsSourceRaw(copied.mux);
    copy->Release();
  }
  t.join();

  EXPECT_EQ(CheckPlayed(audioHeard, 4), "");
  EXPECT_EQ(CheckPlayed(engineHeard, 3), "");
  // Each selection draws at most 101 times.
  const long selections = 2L * kRequests * kRequestFrames / kRunFrames + 2L * kRequests;
  EXPECT_GT(StepsBetween(kStart, s_nMuxSeed.load(), 101 * selections), 0)
      << "the seed holds a value that no draw from " << kStart << " gives";
}

}  // namespace
