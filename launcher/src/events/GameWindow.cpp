#include "events/GameWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#include "launcher/HostServices.h"
#include "platform/appshell/WindowActivation.h"

namespace {

// The game's window on SDL 1.2's own terms: an X11 window when the library
// (classic, or sdl12-compat on X11) says so.
struct X11Window {
  SDL_SysWMinfo info;
  Window window = 0;
};

bool FindX11Window(X11Window* found) {
  SDL_VERSION(&found->info.version);
  if (SDL_GetVideoSurface() == nullptr) return false;
  if (SDL_GetWMInfo(&found->info) != 1 || found->info.subsystem != SDL_SYSWM_X11) return false;
  found->window =
      found->info.info.x11.wmwindow != 0 ? found->info.info.x11.wmwindow : found->info.info.x11.window;
  return found->window != 0 && found->info.info.x11.display != nullptr;
}

// Calls `use(display, window)` with SDL's X11 lock held.
template <typename Use>
void WithX11(X11Window& w, Use use) {
  if (w.info.info.x11.lock_func != nullptr) w.info.info.x11.lock_func();
  use(w.info.info.x11.display, w.window);
  if (w.info.info.x11.unlock_func != nullptr) w.info.info.x11.unlock_func();
}

// A desktop of either kind may hand over either variable (GNOME takes an X11
// startup id as a Wayland token and the other way round): each side prefers
// its own.
const std::string& X11Id(const LaunchTokens& tokens) {
  return tokens.startupId.empty() ? tokens.activationToken : tokens.startupId;
}
const std::string& WaylandToken(const LaunchTokens& tokens) {
  return tokens.activationToken.empty() ? tokens.startupId : tokens.activationToken;
}

}  // namespace

void BringGameWindowForward(const LaunchTokens& tokens) {
  X11Window x11;
  if (FindX11Window(&x11)) {
    const std::string& id = X11Id(tokens);
    const unsigned long time = StartupIdTime(id);
    WithX11(x11, [&](Display* dpy, Window window) {
      RequestWindowActivation(dpy, window, time);
      if (!id.empty()) EndStartupNotification(dpy, window, id.c_str());
    });
    Logf("[Launch] asked the window manager to bring the window forward (time %lu)\n", time);
    return;
  }
  void* display = nullptr;
  void* surface = nullptr;
  if (!Sdl2WaylandWindow(&display, &surface)) return;
  const std::string& token = WaylandToken(tokens);
  if (token.empty()) {
    // A Wayland client may not raise itself unasked.
    Logf("[Launch] no activation token: the window stays where the compositor keeps it\n");
    return;
  }
  const bool asked = ActivateWaylandSurface(display, surface, token.c_str());
  Logf("[Launch] %s the compositor to activate the window with the launch's token\n",
       asked ? "asked" : "could not ask");
}

void EndOwnLaunchFeedbackOnceShown(const LaunchTokens& own) {
  static bool s_done = false;
  static bool s_seenBefore = false;
  // Called at every look at the event queue: the common cases cost a test.
  if (s_done) return;
  if (own.empty()) {
    s_done = true;
    return;
  }
  if (SDL_GetVideoSurface() == nullptr) return;  // no window yet
  X11Window x11;
  if (FindX11Window(&x11)) {
    s_done = true;
    const std::string& id = X11Id(own);
    WithX11(x11, [&](Display* dpy, Window window) { EndStartupNotification(dpy, window, id.c_str()); });
    Logf("[Launch] startup notification ended: %s\n", id.c_str());
    return;
  }
  void* display = nullptr;
  void* surface = nullptr;
  if (!Sdl2WaylandWindow(&display, &surface)) {
    s_done = true;  // a window no desktop shows (the dummy driver)
    return;
  }
  // A compositor activates only a surface it shows, and SDL shows it with the
  // first frame the game draws: the token is used at the dispatch after the
  // one that first found the window, when the game has gone once round its
  // loop.
  if (!s_seenBefore) {
    s_seenBefore = true;
    return;
  }
  s_done = true;
  const bool used = ActivateWaylandSurface(display, surface, WaylandToken(own).c_str());
  Logf("[Launch] %s the launch's token on the window\n", used ? "used" : "could not use");
}
