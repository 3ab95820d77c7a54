#include "events/PlatformEvents.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>

#include "events/GameWindow.h"
#include "platform/appshell/Application.h"
#include "services/Forwarding.h"

namespace {

std::atomic<bool> s_engineTakesEvents{false};
std::atomic<pid_t> s_eventThread{0};
bool s_dispatching = false;  // touched on the event thread only

// SDL's own functions, the next definitions after the launcher's.  Looked up
// by name only, so they are whatever SDL 1.2 library the process runs on.
struct SdlEventFunctions {
  void (*pump)(void);
  int (*poll)(SDL_Event*);
  int (*wait)(SDL_Event*);
  int (*peep)(SDL_Event*, int, SDL_eventaction, Uint32);
};

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Resolved before main(), so that no thread ever looks them up (dlsym may
// allocate) while it runs.
const SdlEventFunctions s_sdl = {
    Next<void (*)(void)>("SDL_PumpEvents"),
    Next<int (*)(SDL_Event*)>("SDL_PollEvent"),
    Next<int (*)(SDL_Event*)>("SDL_WaitEvent"),
    Next<int (*)(SDL_Event*, int, SDL_eventaction, Uint32)>("SDL_PeepEvents"),
};

bool OnEventThreadWithEngine() {
  return s_engineTakesEvents.load(std::memory_order_acquire) &&
         s_eventThread.load(std::memory_order_relaxed) == gettid();
}

}  // namespace

void SetEngineTakesEvents(bool takes) {
  s_eventThread.store(gettid(), std::memory_order_relaxed);
  s_engineTakesEvents.store(takes, std::memory_order_release);
}

void DispatchPlatformEvents() {
  if (!OnEventThreadWithEngine() || s_dispatching) return;
  s_dispatching = true;
  if (appshell::Application* app = appshell::Application::shared()) app->dispatchPendingEvents();
  EndOwnLaunchFeedbackOnceShown(OwnLaunchTokens());
  ForwardedLaunch launch;
  // A copy of an older build sends bare messages, each a launch.
  if (DeliverForwardedMessages(&launch) > 0 || launch.asked) BringGameWindowForward(launch.tokens);
  s_dispatching = false;
}

extern "C" {

void SDL_PumpEvents(void) {
  DispatchPlatformEvents();
  if (s_sdl.pump != nullptr) s_sdl.pump();
}

int SDL_PollEvent(SDL_Event* event) {
  DispatchPlatformEvents();
  return s_sdl.poll != nullptr ? s_sdl.poll(event) : 0;
}

// Waiting inside SDL would hold back platform events until some SDL event
// came, so the wait is SDL's own loop (pump, look, sleep 10 ms) with the
// dispatch in each round.
int SDL_WaitEvent(SDL_Event* event) {
  if (!OnEventThreadWithEngine() || s_sdl.pump == nullptr || s_sdl.peep == nullptr)
    return s_sdl.wait != nullptr ? s_sdl.wait(event) : 0;
  for (;;) {
    DispatchPlatformEvents();
    s_sdl.pump();
    SDL_Event peeked;
    const int n = event != nullptr ? s_sdl.peep(event, 1, SDL_GETEVENT, SDL_ALLEVENTS)
                                   : s_sdl.peep(&peeked, 1, SDL_PEEKEVENT, SDL_ALLEVENTS);
    if (n < 0) return 0;
    if (n > 0) return 1;
    SDL_Delay(10);
  }
}

}  // extern "C"
