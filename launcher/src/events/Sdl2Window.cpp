// Only SDL 2's headers here: the rest of the launcher speaks SDL 1.2.
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include "events/GameWindow.h"

namespace {

// sdl12-compat creates its one window through SDL 2 and may make it again
// when the video mode changes, so its id grows; a game's window has one of
// the first ids.
constexpr Uint32 kWindowIdsLooked = 64;

}  // namespace

bool Sdl2WaylandWindow(void** display, void** surface) {
  // Only an SDL 2 that the process has loaded already: the classic SDL 1.2
  // never loads one, and this must not either.
  void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (sdl2 == nullptr) return false;
  using FromId = SDL_Window* (*)(Uint32);
  using WMInfo = SDL_bool (*)(SDL_Window*, SDL_SysWMinfo*);
  const FromId fromId = reinterpret_cast<FromId>(dlsym(sdl2, "SDL_GetWindowFromID"));
  const WMInfo wmInfo = reinterpret_cast<WMInfo>(dlsym(sdl2, "SDL_GetWindowWMInfo"));
  bool found = false;
  for (Uint32 id = 1; !found && fromId != nullptr && wmInfo != nullptr && id <= kWindowIdsLooked; ++id) {
    SDL_Window* window = fromId(id);
    if (window == nullptr) continue;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (wmInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) continue;
    if (info.info.wl.display == nullptr || info.info.wl.surface == nullptr) continue;
    *display = info.info.wl.display;
    *surface = info.info.wl.surface;
    found = true;
  }
  dlclose(sdl2);  // drops only the reference taken above
  return found;
}
