// tunebox_play FILE: loads the file through the library, plays it until it
// ends (or until the process is stopped) and exits.
#include <chrono>
#include <thread>

#include "tunebox/TuneboxApi.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TuneboxApi* api = TuneboxGetApi();
  if (!api->LoadFile(argv[1]) || !api->Play()) return 1;
  while (api->IsPlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  api->Release();
  return 0;
}
