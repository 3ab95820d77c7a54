#include "run/SdlState.h"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

#include "launcher/HostServices.h"

namespace {
std::mutex s_sdlStateMutex;
bool s_videoRunning = false;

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

int SdlStartLocked(unsigned flags) {
  std::lock_guard<std::mutex> lock(s_sdlStateMutex);
  const int result = SDL_Init(flags);
  s_videoRunning = result >= 0 && SDL_WasInit(SDL_INIT_VIDEO) != 0;
  return result;
}

void SdlStopLocked() {
  std::lock_guard<std::mutex> lock(s_sdlStateMutex);
  s_videoRunning = false;
  // Video goes down through its subsystem rather than SDL_VideoQuit: the
  // classic library does the same inside, and also marks video as stopped, so
  // SDL_Quit does not stop it a second time.  The 1.2 interface over SDL 2
  // does stop it twice after a bare SDL_VideoQuit, which crashes its
  // offscreen driver (its choice on a machine without a display) once a video
  // mode was set.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

bool SdlPostQuitLocked() {
  std::lock_guard<std::mutex> lock(s_sdlStateMutex);
  if (!s_videoRunning) return false;
  SDL_Event event;
  event.type = SDL_QUIT;
  return SDL_PushEvent(&event) == 0;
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
