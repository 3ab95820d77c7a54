// Plays music through the shared library the way the engine does, for tests
// that need a process of their own (the audio output lives as long as the
// process):  tunebox_render [-t SECONDS] VOLUME FILE [FILE...]
// Each file is loaded, played to its end (or for at most SECONDS) and
// unloaded in turn; "-" plays the reference music from memory.  Exit status 0
// when every load and play worked.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/SmfWriter.h"
#include "tunebox/TuneboxApi.h"

int main(int argc, char** argv) {
  double seconds = 600;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-t") == 0) {
    seconds = atof(argv[2]);
    first = 3;
  }
  if (argc < first + 2) return 2;
  TuneboxApi* api = TuneboxGetApi();
  api->SetVolume(float(atof(argv[first])));
  int failures = 0;
  for (int i = first + 1; i < argc; ++i) {
    int loaded;
    if (strcmp(argv[i], "-") == 0) {
      std::vector<uint8_t> bytes = TwoTrackFixture();
      loaded = api->LoadMem(bytes.data(), int(bytes.size()));
    } else {
      loaded = api->LoadFile(argv[i]);
    }
    if (!loaded || !api->Play()) {
      ++failures;
      continue;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (api->IsPlaying() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    api->Unload();
  }
  api->Release();
  return failures == 0 ? 0 : 1;
}
