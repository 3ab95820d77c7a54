#include <SDL.h>

#include <cstdlib>

#include "crash/CrashReports.h"
#include "launcher/HostServices.h"
#include "run/SdlState.h"
#include "services/Forwarding.h"

namespace {
// A restart request on the tenth pass is logged but not carried out.
constexpr int kMaxPasses = 10;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without a display the classic SDL 1.2 falls back to a text-mode driver
// drawn on the terminal, and with no terminal type at all that driver's
// terminal library ends the whole process with status 1 inside SDL_Init.
// Nothing could be shown there anyway, so the invisible dummy driver is used
// instead.  A driver the user names always wins.
void AvoidTextModeWithoutTerminal() {
  if (IsSet("SDL_VIDEODRIVER") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("TERM")) return;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}
}  // namespace

extern "C" int SDL_main(int argc, char** argv) {
  for (int runIndex = 0; runIndex < kMaxPasses; ++runIndex) {
    if (Run(argc, argv, runIndex) == 0) break;
  }
  // A pass that ended early (uninstall, SDL failure) may still listen.
  StopListeningForOtherCopies();
  FinishCrashReportFollowUp();
  return 0;
}

int SdlMainInit() {
  // putenv keeps the pointer, so the text must outlive the call.
  static char s_threeButtonMouse[] = "SDL_HAS3BUTTONMOUSE=1";
  putenv(s_threeButtonMouse);
  AvoidTextModeWithoutTerminal();
  if (SdlStartLocked(SDL_INIT_VIDEO) < 0) {
    Alertf("SDL Init Failed\n\n%s", SDL_GetError());
    return 0;
  }
  return 1;
}

void SdlQuit() {
  SdlStopLocked();
}
