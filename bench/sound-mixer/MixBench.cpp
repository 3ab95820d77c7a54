// One device block of 4096 frames with 1, 16, 64 and 255 playing voices of
// 16-bit stereo from decoded copies, through OnCallback; next to it, in the
// same run, a plain scalar loop doing the same arithmetic and a memcpy of the
// same voice bytes.  Each reports its time per voice-frame.
//
//   build/bench/sound-mixer/bench_sound_mixer
//   bench/sound-mixer/ratios.sh avx512 5 OLD/bench_sound_mixer NEW/bench_sound_mixer
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../shared/SonomixBenchSupport.h"
#include "Sonomix.h"

namespace {

const int kFrames = 4096;

void PerVoiceFrame(benchmark::State& state, int voices) {
  state.counters["voice_frames"] = voices * kFrames;
  state.counters["per_voice_frame"] =
      benchmark::Counter(static_cast<double>(voices) * kFrames,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OnCallback(benchmark::State& state) {
  int voices = static_cast<int>(state.range(0));
  Sonomix* mixer = bench_support::NewMixer();
  std::vector<unsigned int> handles;
  for (int i = 0; i < voices; ++i) {
    // A looping full-scale sound short enough to be decoded into a copy.
    float volume = 0.5f + 0.5f * static_cast<float>(i % 7) / 7.0f;
    handles.push_back(
        bench_support::AddLoopingVoice(mixer, bench_support::Noise(i, 2 * 20000, 32768), 2, volume));
  }
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    mixer->OnCallback(out.data(), 4 * kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  PerVoiceFrame(state, voices);
  for (unsigned int h : handles) mixer->RemoveBuffer(h);
  mixer->Release();
}

// The same work written plainly: copy each voice's frames, scale and add
// them one sample at a time, clip; the compiler is told not to unroll or
// vectorise.
__attribute__((noinline, optimize("no-tree-vectorize", "no-unroll-loops"))) void ScalarBlock(
    const std::vector<std::vector<int16_t>>& sounds, const std::vector<int>& gains, int16_t* sample,
    int32_t* acc, int16_t* out) {
  for (int i = 0; i < 2 * kFrames; ++i) acc[i] = 0;
  for (size_t v = 0; v < sounds.size(); ++v) {
    memcpy(sample, sounds[v].data(), 4 * kFrames);
#pragma GCC unroll 1
    for (int i = 0; i < 2 * kFrames; ++i) acc[i] += sample[i] * gains[v];
  }
#pragma GCC unroll 1
  for (int i = 0; i < 2 * kFrames; ++i) {
    int32_t s = acc[i] >> 8;
    out[i] = static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
  }
}

void BM_ScalarReference(benchmark::State& state) {
  int voices = static_cast<int>(state.range(0));
  std::vector<std::vector<int16_t>> sounds;
  std::vector<int> gains;
  for (int i = 0; i < voices; ++i) {
    sounds.emplace_back(2 * kFrames, static_cast<int16_t>(i * 37));
    gains.push_back(128 + i % 128);
  }
  std::vector<int16_t> sample(2 * kFrames), out(2 * kFrames);
  std::vector<int32_t> acc(2 * kFrames);
  for (auto _ : state) {
    ScalarBlock(sounds, gains, sample.data(), acc.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  PerVoiceFrame(state, voices);
}

void BM_Memcpy(benchmark::State& state) {
  int voices = static_cast<int>(state.range(0));
  std::vector<char> from(static_cast<size_t>(voices) * kFrames * 4, 1), to(from.size());
  for (auto _ : state) {
    memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  PerVoiceFrame(state, voices);
}

}  // namespace

BENCHMARK(BM_OnCallback)->Arg(1)->Arg(16)->Arg(64)->Arg(255);
BENCHMARK(BM_ScalarReference)->Arg(1)->Arg(16)->Arg(64)->Arg(255);
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(16)->Arg(64)->Arg(255);
