// How long a player waits for the first sound: from starting the sample
// bundle to the first non-silent frame the sound server plays, read from a
// recording of its sink.  The baseline is the same measurement for the
// server's own player starting a short tone, so the ratio leaves out what the
// server and the recording add to both.  Each repetition is one start.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <fstream>

#include "BundleRun.h"
#include "LauncherHarness.h"
#include "SoundServer.h"
#include "XDisplay.h"

namespace {

// One sound server, one recording and one X server for the whole run.
struct Stage {
  harness::TempDir temp;
  desktop::SoundServer sound{temp.path() + "/sound"};
  desktop::XDisplay display{temp.path() + "/display", false};
  std::string raw = temp.path() + "/recording.raw";
  bool ready = sound.error().empty() && display.error().empty() && sound.StartRecording(raw);
  std::filesystem::path bundle = bundle::CopyBundle(temp.path());
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

// Seconds from frame `from` of the recording to the first frame whose
// magnitude exceeds `threshold` (16-bit units); -1 when none comes in time.
double SecondsToFirstSound(const Stage& stage, size_t from, int timeoutMs) {
  std::ifstream in(stage.raw, std::ios::binary);
  size_t frame = from;
  double seconds = -1;
  desktop::WaitUntil(
      [&] {
        in.clear();
        in.seekg(static_cast<std::streamoff>(frame * 4));
        int16_t sample[2];
        while (in.read(reinterpret_cast<char*>(sample), sizeof sample)) {
          if (std::abs(sample[0]) > 64 || std::abs(sample[1]) > 64) {
            seconds = double(frame - from) / desktop::SoundServer::kRate;
            return true;
          }
          ++frame;
        }
        return false;
      },
      timeoutMs);
  return seconds;
}

void Report(benchmark::State& state, double seconds) {
  if (seconds < 0) {
    state.SkipWithError("no sound reached the server");
    return;
  }
  state.SetIterationTime(seconds);
}

void BM_SampleGameFirstSound(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!stage.ready) {
    state.SkipWithError((stage.sound.error() + stage.display.error()).c_str());
    return;
  }
  harness::RunOptions options;
  options.home = stage.temp.path() + "/home";
  std::filesystem::create_directories(options.home);
  options.env = {{"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", ""}, {"TUNEBOX_AUDIO_DRIVER", ""}};
  for (const auto& entry : stage.sound.ClientEnvironment()) options.env.insert(entry);
  for (const auto& entry : stage.display.ClientEnvironment()) options.env.insert(entry);
  const std::string out = stage.temp.path() + "/game.out", err = stage.temp.path() + "/game.err";
  for (auto _ : state) {
    const size_t from = stage.sound.RecordedFrames();
    const int pid = harness::StartLauncher(bundle::Executable(stage.bundle).string(), options, out, err);
    const double seconds = SecondsToFirstSound(stage, from, 30000);
    // Ctrl+C ends the demo early; the next start finds the server quiet.
    kill(pid, SIGINT);
    harness::WaitLauncher(pid, 30000, out, err);
    desktop::WaitUntil([] { return false; }, 500);
    Report(state, seconds);
  }
}

void BM_ServerPlayerFirstSound(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!stage.ready) {
    state.SkipWithError((stage.sound.error() + stage.display.error()).c_str());
    return;
  }
  const std::string tone = stage.temp.path() + "/tone.wav";
  desktop::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "0.2", "sine", "1000"},
                   {}, stage.temp.path());
  for (auto _ : state) {
    const size_t from = stage.sound.RecordedFrames();
    desktop::Child player({"paplay", tone}, stage.sound.ClientEnvironment(),
                          stage.temp.path() + "/paplay.out");
    const double seconds = SecondsToFirstSound(stage, from, 30000);
    player.Wait(10000);
    desktop::WaitUntil([] { return false; }, 300);
    Report(state, seconds);
  }
}

BENCHMARK(BM_ServerPlayerFirstSound)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleGameFirstSound)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
