#include "app/Bootstrap.h"
#include "run/SdlState.h"

SDLApplication* SDLApplication::sharedApplication() {
  if (appshell::Application::shared() == nullptr) new SDLApplication();
  return static_cast<SDLApplication*>(appshell::Application::shared());
}

void SDLApplication::terminate(void* sender) {
  // Without an SDL event queue (no engine running) nobody would see the quit
  // event; a termination signal then ends the process as it normally would.
  if (!SdlPostQuitLocked() && isSignalSender(sender))
    applyDefaultSignalAction(static_cast<appshell::SignalSender*>(sender)->signalNumber);
}
