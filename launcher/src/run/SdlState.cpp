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
  SDL_VideoQuit();
  SDL_Quit();
}

bool SdlPostQuitLocked() {
  std::lock_guard<std::mutex> lock(s_sdlStateMutex);
  if (!s_videoRunning) return false;
  SDL_Event event;
  event.type = SDL_QUIT;
  return SDL_PushEvent(&event) == 0;
}
