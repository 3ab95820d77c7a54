// tunebox_play FILE [SECONDS]: loads the file through the library, plays it
// until it ends or for at most SECONDS, and exits normally (so that the file
// driver completes its output file).
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tunebox/TuneboxApi.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(argc == 3 ? atof(argv[2]) : 1e9);
  TuneboxApi* api = TuneboxGetApi();
  if (!api->LoadFile(argv[1]) || !api->Play()) return 1;
  while (api->IsPlaying() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  api->Release();
  return 0;
}
