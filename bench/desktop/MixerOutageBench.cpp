// The mixer across a sound server's outage, in this process over the SDL 1.2
// library and the server the environment selects (bench/desktop/mixer-outage.sh):
// - from the server's socket accepting clients again to the mixer's stream
//   at the server, beside a new client (the server's own player) started at
//   that moment, the baseline;
// - the processor the mixer takes while the server is gone, beside the same
//   mixer with the server there;
// - one engine call (a voice looked up and its volume set) during the
//   outage, beside the same call with the server there.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SoundServer.h"
#include "sonomix/dsWrapApi.h"
#include "support/ScratchFolder.h"
#include "support/Wave.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kRate = desktop::SoundServer::kRate;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Pause(int ms) {
  desktop::WaitUntil([] { return false; }, ms);
}

// One server and one mixer playing a looping tone for the whole run.
struct Stage {
  testsupport::ScratchFolder temp{"outage-bench"};
  desktop::SoundServer sound{temp.File("sound")};
  std::string tone = temp.File("tone.wav");
  // The baseline's: long enough to be listed at the server.
  std::string longTone = temp.File("long-tone.wav");
  dsWrapApi* mixer = nullptr;
  unsigned int loop = 0;
  std::string error;

  Stage() {
    if (!sound.error().empty()) {
      error = sound.error();
      return;
    }
    for (const auto& [name, value] : sound.ClientEnvironment()) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    unsetenv("SDL_AUDIODRIVER");
    std::vector<int16_t> samples(44 * 100);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 441.0 * double(i) / kRate)));
    const testsupport::Bytes image = testsupport::Wave(1, kRate, 16, samples);
    std::ofstream(tone, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    std::vector<int16_t> repeated;
    for (int i = 0; i < 20; ++i) repeated.insert(repeated.end(), samples.begin(), samples.end());
    const testsupport::Bytes longImage = testsupport::Wave(1, kRate, 16, repeated);
    std::ofstream(longTone, std::ios::binary)
        .write(reinterpret_cast<const char*>(longImage.data()), longImage.size());
    mixer = dsWrapGetApi(temp.Prefix().c_str());
    if (mixer == nullptr || mixer->Init() != 1) {
      error = "the mixer's device did not open";
      return;
    }
    loop = mixer->CreateBufferAndSource(tone.c_str(), 0);
    mixer->Play(loop, 1);
    // Past the new stream's start-up.
    Pause(3000);
  }
  ~Stage() {
    if (mixer != nullptr) mixer->Release();
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

bool Ready(benchmark::State& state, Stage& stage) {
  if (stage.error.empty()) return true;
  state.SkipWithError(stage.error.c_str());
  return false;
}

// Whether the server's socket takes a connection now.
bool Accepts(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// The server stops for a second and starts again.  Beside the restart, a
// thread notes when the socket accepts again, runs `atAccept` then, and
// waits for a stream for which `ours` holds; the seconds between the two.
template <typename AtAccept, typename Ours>
void Outage(benchmark::State& state, Stage& stage, AtAccept atAccept, Ours ours) {
  std::string socketPath = stage.sound.ClientEnvironment().at("PULSE_SERVER");
  socketPath = socketPath.substr(socketPath.find(':') + 1);
  stage.sound.Stop();
  std::atomic<bool> give_up{false};
  double seconds = -1;
  std::thread watcher([&] {
    while (!give_up.load() && !Accepts(socketPath)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const Clock::time_point accepted = Clock::now();
    atAccept();
    while (!give_up.load()) {
      for (const desktop::ServerStream& s : stage.sound.Streams())
        if (ours(s)) {
          seconds = std::chrono::duration<double>(Clock::now() - accepted).count();
          return;
        }
    }
  });
  Pause(1000);
  const bool started = stage.sound.Start();
  if (started) desktop::WaitUntil([&] { return seconds >= 0; }, 10000);
  give_up.store(true);
  watcher.join();
  if (!started) {
    state.SkipWithError(stage.sound.error().c_str());
    return;
  }
  if (seconds < 0) {
    state.SkipWithError("the stream never came back");
    return;
  }
  state.SetIterationTime(seconds);
  Pause(3000);
}

void BM_MixerStreamAfterServerReturn(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!Ready(state, stage)) return;
  const int self = getpid();
  for (auto _ : state)
    Outage(
        state, stage, [] {},
        [&](const desktop::ServerStream& s) { return s.pid == self && s.application != "Test stream"; });
}

// The baseline: a new client (the server's own player) started the moment
// the server accepts.
void BM_NewClientStreamAfterServerReturn(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!Ready(state, stage)) return;
  for (auto _ : state) {
    desktop::Child player;
    Outage(
        state, stage,
        [&] {
          player = desktop::Child({"paplay", stage.longTone}, stage.sound.ClientEnvironment(),
                                  stage.temp.File("paplay.out"));
        },
        [&](const desktop::ServerStream& s) { return s.pid == player.pid(); });
    player.Wait(10000);
  }
}

// Processor seconds the whole process takes in two seconds of wall time.
double CpuOverTwoSeconds() {
  const double cpu = CpuSeconds();
  Pause(2000);
  return CpuSeconds() - cpu;
}

void BM_CpuServerThere(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!Ready(state, stage)) return;
  for (auto _ : state) state.SetIterationTime(CpuOverTwoSeconds());
}

void BM_CpuServerGone(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!Ready(state, stage)) return;
  for (auto _ : state) {
    stage.sound.Stop();
    Pause(500);  // the loss noticed
    state.SetIterationTime(CpuOverTwoSeconds());
    stage.sound.Start();
    Pause(3000);
  }
}

void EngineCalls(benchmark::State& state, Stage& stage) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(stage.mixer->GetStatus(stage.loop));
    stage.mixer->SetVolume(stage.loop, 1.0f);
  }
}

void BM_EngineCallServerThere(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!Ready(state, stage)) return;
  EngineCalls(state, stage);
}

void BM_EngineCallServerGone(benchmark::State& state) {
  Stage& stage = TheStage();
  if (!Ready(state, stage)) return;
  stage.sound.Stop();
  Pause(500);
  EngineCalls(state, stage);
  stage.sound.Start();
  Pause(3000);
}

BENCHMARK(BM_NewClientStreamAfterServerReturn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerStreamAfterServerReturn)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuServerThere)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuServerGone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCallServerThere)->Iterations(200000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EngineCallServerGone)->Iterations(200000)->Unit(benchmark::kNanosecond);

}  // namespace
