// LoadFile to Play returning for the game music of a Debian package, the way
// the engine switches tunes: each load discards the previous player.
//   TUNEBOX_AUDIO_DRIVER=none build/bench/midi/midi_load_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/musicplayer/SmfParser.h"
#include "tunebox/TuneboxApi.h"

namespace {

std::string MusicFile(int64_t n) {
  return "/usr/share/planetblupi/music/music00" + std::to_string(n) + ".mid";
}

void BM_LoadFileToPlay(benchmark::State& state) {
  std::string path = MusicFile(state.range(0));
  if (access(path.c_str(), R_OK) != 0) {
    state.SkipWithError("package planetblupi-music-midi is not installed");
    return;
  }
  TuneboxApi* api = TuneboxGetApi();
  api->LoadFile(path.c_str());  // the first load builds the shared synthesizer
  for (auto _ : state) {
    if (!api->LoadFile(path.c_str()) || !api->Play()) state.SkipWithError("load failed");
  }
  api->Release();
}
BENCHMARK(BM_LoadFileToPlay)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(MusicFile(state.range(0)).c_str(), "rb")) {
    for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    fclose(f);
  }
  for (auto _ : state) {
    SmfFile file;
    benchmark::DoNotOptimize(SmfParse(bytes.data(), bytes.size(), file));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseOnly)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
