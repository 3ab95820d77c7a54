// The same mixing workload through Sonomix, SDL_mixer 1.2 and OpenAL Soft,
// next to the floor of summing the same sample bytes: N looping voices of
// 16-bit stereo 44100 Hz sound at per-voice volumes, rendered in 4096-frame
// blocks, ten seconds of audio per iteration, all on the calling thread.
// "cpu_per_audio_s" is the CPU time one second of audio costs.
// "max_diff" is, for one block early on, the largest distance of the engine's
// output from the exact sum of the workload, in 16-bit steps: it shows that
// every engine does the same work (SDL_mixer rounds each voice toward zero
// and clips after every voice, OpenAL Soft mixes in floating point).
//
//   build-h7/bench/peers/bench_peers --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "PeerMixer.h"

namespace {

const int kBlockFrames = 4096;
const int kBlocksPerIteration = (10 * 44100 + kBlockFrames - 1) / kBlockFrames;
const double kAudioSeconds = static_cast<double>(kBlocksPerIteration) * kBlockFrames / 44100.0;

typedef std::unique_ptr<PeerMixer> (*PeerFactory)();

const PeerWorkload& Workload(int voices) {
  static std::map<int, PeerWorkload> made;
  auto it = made.find(voices);
  if (it == made.end()) it = made.emplace(voices, MakePeerWorkload(voices)).first;
  return it->second;
}

int MaxDiff(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

void MixPeer(benchmark::State& state, PeerFactory factory, bool checked) {
  int voices = static_cast<int>(state.range(0));
  const PeerWorkload& workload = Workload(voices);
  std::unique_ptr<PeerMixer> peer = factory();
  std::string failure = peer->Start(workload);
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  std::vector<int16_t> block(2 * kBlockFrames);
  if (checked) {
    // The third block: past any start-up ramp an engine may apply.
    for (int b = 0; b < 3; ++b) {
      std::fill(block.begin(), block.end(), 0);
      peer->Render(block.data(), kBlockFrames);
    }
    state.counters["max_diff"] = MaxDiff(block, ReferenceMix(workload, 2 * kBlockFrames, kBlockFrames));
  }
  for (auto _ : state) {
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      // An audio device clears the block before it asks for it.
      memset(block.data(), 0, block.size() * sizeof(int16_t));
      peer->Render(block.data(), kBlockFrames);
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.counters["voices"] = voices;
  state.counters["cpu_per_audio_s"] = benchmark::Counter(
      kAudioSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Engine {
  const char* name;
  PeerFactory factory;
  bool checked;
};

const Engine kEngines[] = {
    {"sonomix", NewSonomixPeer, true},
    {"sdl_mixer", NewSdlMixerPeer, true},
    {"openal_soft", NewOpenAlPeer, true},
    {"sum_floor", NewSumFloorPeer, false},
};

// Engines side by side for each voice count, so that whatever else the
// machine is doing weighs on all of them alike.
const int kRegistered = [] {
  for (int voices : {1, 16, 64, 255})
    for (const Engine& e : kEngines)
      benchmark::RegisterBenchmark((std::string("mix/") + e.name).c_str(), MixPeer, e.factory, e.checked)
          ->Arg(voices)
          ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
