#include "run/SdlState.h"

#include <SDL.h>

#include <mutex>

namespace {
std::mutex s_sdlStateMutex;
bool s_videoRunning = false;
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
