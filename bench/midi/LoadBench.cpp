// LoadFile to Play returning for the game music of a Debian package, the way
// the engine switches tunes: each load discards the previous player.
//   TUNEBOX_AUDIO_DRIVER=none build/bench/midi/midi_load_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/musicplayer/SmfParser.h"
#include "support/FileText.h"
#include "support/MidiPackage.h"
#include "tunebox/TuneboxApi.h"

namespace {

void BM_LoadFileToPlay(benchmark::State& state) {
  std::string path = testsupport::PackagedMidiFile(static_cast<int>(state.range(0)));
  if (access(path.c_str(), R_OK) != 0) {
    static const std::string missing =
        "package " + std::string(testsupport::kMidiPackage) + " is not installed";
    state.SkipWithError(missing.c_str());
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
  const std::vector<uint8_t> bytes =
      testsupport::ReadFileBytes(testsupport::PackagedMidiFile(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    SmfFile file;
    benchmark::DoNotOptimize(SmfParse(bytes.data(), bytes.size(), file));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseOnly)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
