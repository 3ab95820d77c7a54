#include <SDL.h>

#include "app/Bootstrap.h"

SDLApplication* SDLApplication::sharedApplication() {
  if (appshell::Application::shared() == nullptr) new SDLApplication();
  return static_cast<SDLApplication*>(appshell::Application::shared());
}

void SDLApplication::terminate(void* sender) {
  SDL_Event event;
  event.type = SDL_QUIT;
  // Without an SDL event queue (no engine running) nobody would see the quit
  // event; a termination signal then ends the process as it normally would.
  if (SDL_PushEvent(&event) < 0 && isSignalSender(sender))
    applyDefaultSignalAction(static_cast<appshell::SignalSender*>(sender)->signalNumber);
}
