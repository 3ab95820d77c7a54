#include <SDL.h>

#include <cstdlib>

#include "launcher/HostServices.h"
#include "run/SdlState.h"

namespace {
// A restart request on the tenth pass is logged but not carried out.
constexpr int kMaxPasses = 10;
}  // namespace

extern "C" int SDL_main(int argc, char** argv) {
  for (int runIndex = 0; runIndex < kMaxPasses; ++runIndex) {
    if (Run(argc, argv, runIndex) == 0) break;
  }
  return 0;
}

int SdlMainInit() {
  // putenv keeps the pointer, so the text must outlive the call.
  static char s_threeButtonMouse[] = "SDL_HAS3BUTTONMOUSE=1";
  putenv(s_threeButtonMouse);
  if (SdlStartLocked(SDL_INIT_VIDEO) < 0) {
    Alertf("SDL Init Failed\n\n%s", SDL_GetError());
    return 0;
  }
  return 1;
}

void SdlQuit() {
  SdlStopLocked();
}
