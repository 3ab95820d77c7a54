// The crash handler's cost, through the real launcher and the crash-test
// engine, on the monotonic clock, with the handler on (argument 1) and
// turned off with GAMESHELL_CRASH_HANDLER=off (argument 0, the baseline):
//   StartToCreate: from starting the launcher to the engine's zplCreate;
//   FaultToEnd:    from just before a null write in zplRun to the moment
//                  waitpid reports the process ended by SIGSEGV (with the
//                  handler: the report written, then the default action).
// Core dumps are turned off for the launchers it starts.
// Run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include "LauncherHarness.h"

namespace {

long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Times {
  long long started = 0, ended = 0;
  std::vector<long long> engine;  // zplCreate, then the moment before the fault
};

class Game {
 public:
  Game() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    home_ = temp_.path();
    bundle_ = harness::MakeBundle(home_ + "/Apps", "Game", GAMESHELL_CRASH_ENGINE_PATH);
  }

  Times Launch(bool handler, const char* fail) {
    const std::string times = home_ + "/times";
    std::remove(times.c_str());
    harness::RunOptions options;
    options.home = home_;
    options.argv = {bundle_.exe};
    options.env["CRASHENGINE_FAIL"] = fail;
    options.env["CRASHENGINE_DIR"] = home_;
    options.env["CRASHENGINE_TIME"] = times;
    if (!handler) options.env["GAMESHELL_CRASH_HANDLER"] = "off";
    Times t;
    t.started = Now();
    const int pid = harness::StartLauncher(bundle_.exe, options, home_ + "/out", home_ + "/err");
    int status = 0;
    waitpid(pid, &status, 0);
    t.ended = Now();
    std::ifstream in(times);
    long long value;
    while (in >> value) t.engine.push_back(value);
    return t;
  }

 private:
  harness::TempDir temp_;
  std::string home_;
  harness::Bundle bundle_;
};

void StartToCreate(benchmark::State& state) {
  Game game;
  for (auto _ : state) {
    const Times t = game.Launch(state.range(0) != 0, "");
    if (t.engine.empty()) {
      state.SkipWithError("zplCreate was not reached");
      return;
    }
    state.SetIterationTime((t.engine[0] - t.started) / 1e9);
  }
}
BENCHMARK(StartToCreate)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void FaultToEnd(benchmark::State& state) {
  Game game;
  for (auto _ : state) {
    const Times t = game.Launch(state.range(0) != 0, "null-write");
    if (t.engine.size() < 2) {
      state.SkipWithError("the engine did not reach its fault");
      return;
    }
    state.SetIterationTime((t.ended - t.engine[1]) / 1e9);
  }
}
BENCHMARK(FaultToEnd)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
