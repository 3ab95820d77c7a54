// A sound server that goes away under a running engine (the desktop tests'
// engine/outage_engine: a looping tone, a stream voice and music through
// both libraries).
//  - How long after the server accepts clients again each of the engine's
//    streams is back at it: the mixer's and the music's.  A stream counts as
//    back once the server lists it, which its client does after connecting
//    and handing over its first buffer; the listing is asked every 20 ms or
//    so, the resolution of the figure.
//    The baseline: a new client (the server's own player) started the moment
//    the server is back.
//  - The engine's CPU while the server is gone, against the same engine with
//    the server there (the baseline).
// The server kind comes from GAMESHELL_SOUND_SERVER as in the tests, the SDL
// library from LD_LIBRARY_PATH; bench/desktop/outage.sh runs all four.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "SoundServer.h"
#include "Tone.h"
#include "support/MidiPackage.h"
#include "support/ScratchFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// One server and one engine, playing all the while, for the whole run.
struct Stage {
  testsupport::ScratchFolder temp{"outage-bench"};
  desktop::SoundServer sound{temp.path() + "/sound"};
  std::unique_ptr<desktop::Child> engine;
  std::string error;

  Stage() {
    if (!sound.error().empty()) {
      error = sound.error();
      return;
    }
    desktop::WriteToneWave(temp.File("loop.wav"), 2000, 1.0);
    desktop::WriteToneWave(temp.File("stream.wav"), 1250, 3.0);
    desktop::WriteToneWave(temp.File("player.wav"), 1000, 20.0);
    desktop::Environment env = sound.ClientEnvironment();
    env["SDL_AUDIODRIVER"] = "";
    env["TUNEBOX_AUDIO_DRIVER"] = "";
    env["TUNEBOX_AUDIO_FILE"] = "";
    engine = std::make_unique<desktop::Child>(
        std::vector<std::string>{OUTAGE_ENGINE, temp.path(), temp.File("loop.wav"), temp.File("stream.wav"),
                                 testsupport::PackagedMidiFile(5), "3600", "1"},
        env, temp.File("engine.out"), temp.File("engine.err"));
    if (!desktop::WaitUntil([&] { return Streams(nullptr, nullptr) == 2; }, 20000))
      error = "the engine's two streams did not show";
  }

  // The engine's streams now at the server: the mixer's and the music's.
  int Streams(bool* mixer, bool* music) {
    int count = 0;
    for (const desktop::ServerStream& s : sound.Streams()) {
      if (s.pid != engine->pid() || s.application == "Test stream") continue;
      ++count;
      bool* seen = s.application == "FluidSynth" ? music : mixer;
      if (seen) *seen = true;
    }
    return count;
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One outage of a second per iteration; the time is from the server's
// return to that of the stream `seen` finds.  `atReturn` runs at the return.
template <typename AtReturn, typename Seen>
void StreamBack(benchmark::State& state, AtReturn atReturn, Seen seen) {
  Stage& stage = TheStage();
  if (!stage.error.empty()) {
    state.SkipWithError(stage.error.c_str());
    return;
  }
  for (auto _ : state) {
    stage.sound.Stop();
    desktop::WaitUntil([] { return false; }, 1000);
    if (!stage.sound.Start()) {
      state.SkipWithError(stage.sound.error().c_str());
      return;
    }
    const auto back = Clock::now();
    atReturn();
    double seconds = -1;
    desktop::WaitUntil(
        [&] {
          if (seen()) seconds = Since(back);
          return seconds >= 0;
        },
        10000);
    if (seconds < 0) {
      state.SkipWithError("the stream did not come back");
      return;
    }
    state.SetIterationTime(seconds);
    // Both streams settled before the next outage.
    desktop::WaitUntil([&] { return stage.Streams(nullptr, nullptr) == 2; }, 10000);
    desktop::WaitUntil([] { return false; }, 500);
  }
}

void EngineStreamBack(benchmark::State& state, bool music) {
  Stage& stage = TheStage();
  StreamBack(
      state, [] {},
      [&] {
        bool mixerSeen = false, musicSeen = false;
        stage.Streams(&mixerSeen, &musicSeen);
        return music ? musicSeen : mixerSeen;
      });
}

void BM_MixerStreamBack(benchmark::State& state) {
  EngineStreamBack(state, false);
}

void BM_MusicStreamBack(benchmark::State& state) {
  EngineStreamBack(state, true);
}

void BM_NewClientStreamBack(benchmark::State& state) {
  Stage& stage = TheStage();
  desktop::Child player;
  StreamBack(
      state,
      [&] {
        player = desktop::Child({"paplay", stage.temp.File("player.wav")}, stage.sound.ClientEnvironment(),
                                stage.temp.File("paplay.out"));
      },
      [&] {
        for (const desktop::ServerStream& s : stage.sound.Streams())
          if (s.pid == player.pid()) return true;
        return false;
      });
  player.Stop();
}

// CPU seconds the engine uses in a second of wall time, over three seconds,
// with the server there or gone; reported as the iteration's time.
void EngineCpu(benchmark::State& state, bool serverGone) {
  Stage& stage = TheStage();
  if (!stage.error.empty()) {
    state.SkipWithError(stage.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (serverGone) {
      stage.sound.Stop();
      // The loss noticed and the retrying under way.
      desktop::WaitUntil([] { return false; }, 1000);
    }
    const auto start = Clock::now();
    const double before = desktop::CpuSeconds(stage.engine->pid());
    desktop::WaitUntil([] { return false; }, 3000);
    const double used = desktop::CpuSeconds(stage.engine->pid()) - before;
    state.SetIterationTime(used / Since(start));
    if (serverGone) {
      stage.sound.Start();
      desktop::WaitUntil([&] { return stage.Streams(nullptr, nullptr) == 2; }, 10000);
      desktop::WaitUntil([] { return false; }, 500);
    }
  }
}

void BM_EngineCpuServerThere(benchmark::State& state) {
  EngineCpu(state, false);
}

void BM_EngineCpuServerGone(benchmark::State& state) {
  EngineCpu(state, true);
}

BENCHMARK(BM_NewClientStreamBack)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerStreamBack)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MusicStreamBack)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCpuServerThere)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCpuServerGone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
