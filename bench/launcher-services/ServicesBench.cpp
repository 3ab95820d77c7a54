/*
 * Times the launcher's host services: the running-copy check with preference removal, setting and
 * reading a system preference, splitting a line with quotes, and a hex round trip. Each preference
 * benchmark first calls UseScratchHome, so all of them share one scratch home.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/HostServices.h"
#include "support/ScratchFolder.h"

namespace {

// Preference stores in a scratch home, so that the benchmark never touches
// the user's own.
void UseScratchHome() {
  // Static, so the scratch folder lives until the process ends and every later call returns at
  // once.
  static std::unique_ptr<testsupport::ScratchFolder> folder;
  if (folder) return;
  folder = std::make_unique<testsupport::ScratchFolder>("services-bench");
  const std::string& home = folder->path();
  setenv("HOME", home.c_str(), 1);
  setenv("QMW_PREFS_ALL_USERS_DIR", (home + "/all-users").c_str(), 1);
  // The running-copy check and removal below pass this name.
  snprintf(g_AppNameLong, sizeof g_AppNameLong, "Bench Game");
}

// One start and end of a game: check and register, then remove in both scopes.
void BM_RunningCopyCheckAndRemoval(benchmark::State& state) {
  UseScratchHome();
  for (auto _ : state) {
    benchmark::DoNotOptimize(AlreadyRunning());
    RemoveSystemPreference(1, g_AppNameLong, "PSN");
    RemoveSystemPreference(0, g_AppNameLong, "PSN");
  }
}
BENCHMARK(BM_RunningCopyCheckAndRemoval)->Unit(benchmark::kMillisecond);

void BM_SetSystemPreference(benchmark::State& state) {
  UseScratchHome();
  for (auto _ : state) benchmark::DoNotOptimize(SetSystemPreference(0, "Bench", "Key", "Value"));
}
BENCHMARK(BM_SetSystemPreference)->Unit(benchmark::kMillisecond);

void BM_GetSystemPreference(benchmark::State& state) {
  UseScratchHome();
  // Stored once before timing, so each timed read finds the key.
  SetSystemPreference(0, "Bench", "Key", "Value");
  for (auto _ : state) benchmark::DoNotOptimize(GetSystemPreference(0, "Bench", "Key", nullptr));
}
BENCHMARK(BM_GetSystemPreference)->Unit(benchmark::kMicrosecond);

void BM_SplitLine(benchmark::State& state) {
  // Sixteen fields, among them single and double quotes, an empty field and padded spaces.
  const char* line = "1, 'two, quoted', 3.5,,five,\"six\", seven ,8,9,10,eleven,twelve,13,14,15,16";
  SStringList list;
  for (auto _ : state) benchmark::DoNotOptimize(list.Split(line, ',', 1, 0, 0));
}
BENCHMARK(BM_SplitLine);

void BM_HexRoundTrip(benchmark::State& state) {
  const unsigned char bytes[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  // Room for two hex digits per byte plus the terminator.
  char text[17];
  unsigned char back[8];
  for (auto _ : state) {
    BytesToHex(bytes, 8, text, sizeof text);
    benchmark::DoNotOptimize(HexToBytes(text, back, sizeof back, -1));
  }
}
BENCHMARK(BM_HexRoundTrip);

}  // namespace
