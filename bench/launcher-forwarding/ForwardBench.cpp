// A running copy whose engine pumps SDL's events; each repetition starts a
// second copy with one argument and measures, on the monotonic clock:
//   ToEngine: from the second start to the running engine's zplSendIPC;
//   ToExit:   from the second start to the second copy's exit (the baseline:
//             the cost of a launcher start that finds a running copy).
// Run with --benchmark_repetitions=20 for the medians.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "LauncherHarness.h"

namespace {

long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

class RunningGame {
 public:
  RunningGame() {
    home_ = temp_.path();
    bundle_ = harness::MakeBundle(home_ + "/Apps", "Game", harness::TestEnginePath());
    harness::RunOptions options = Options();
    options.env["TESTENGINE_RUN"] = "pump-file:" + home_ + "/stop";
    options.env["TESTENGINE_READY"] = home_ + "/ready";
    options.env["TESTENGINE_WAIT_MS"] = "600000";
    pid_ = harness::StartLauncher(bundle_.exe, options, home_ + "/out", home_ + "/err");
    harness::WaitForFile(home_ + "/ready", 20000);
  }
  ~RunningGame() {
    harness::WriteFile(home_ + "/stop", "");
    harness::WaitLauncher(pid_, 20000, home_ + "/out", home_ + "/err");
  }

  // Starts a second copy; returns when it has ended, with the start time and
  // the time the running engine received its message (0 if it did not).
  void SecondStart(long long* started, long long* exited, long long* received) {
    harness::RunOptions options = Options();
    options.argv.push_back("-n" + std::to_string(++count_));
    options.env["TESTENGINE_RECORD"] = home_ + "/second.records";
    *started = Now();
    harness::RunLauncher(bundle_.exe, options);
    *exited = Now();
    *received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (*received == 0 && std::chrono::steady_clock::now() < deadline) {
      for (const auto& r : harness::ReadRecords(home_ + "/running.records"))
        if (r.size() > 5 && r[0] == "zplSendIPC" &&
            r[2].find("|-n" + std::to_string(count_) + "|") != std::string::npos)
          *received = std::stoll(r[5]);
      if (*received == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

 private:
  harness::RunOptions Options() const {
    harness::RunOptions options;
    options.home = home_;
    options.argv = {bundle_.exe};
    options.env["TESTENGINE_RECORD"] = home_ + "/running.records";
    return options;
  }

  harness::TempDir temp_;
  std::string home_;
  harness::Bundle bundle_;
  int pid_ = -1;
  int count_ = 0;
};

RunningGame& Game() {
  static RunningGame game;
  return game;
}

void BM_SecondStartToEngine(benchmark::State& state) {
  for (auto _ : state) {
    long long started, exited, received;
    Game().SecondStart(&started, &exited, &received);
    if (received == 0) {
      state.SkipWithError("the running engine received nothing");
      break;
    }
    state.SetIterationTime(static_cast<double>(received - started) / 1e9);
  }
}
BENCHMARK(BM_SecondStartToEngine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SecondStartToExit(benchmark::State& state) {
  for (auto _ : state) {
    long long started, exited, received;
    Game().SecondStart(&started, &exited, &received);
    state.SetIterationTime(static_cast<double>(exited - started) / 1e9);
  }
}
BENCHMARK(BM_SecondStartToExit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
