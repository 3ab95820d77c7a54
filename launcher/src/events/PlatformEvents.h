#pragma once

// Platform events (documents opened, messages from later copies of the game)
// reach the engine on the thread that runs the launch sequence, and only
// while an engine exists: from zplCreate's return to the call of zplClose.
// They are dispatched whenever the engine lets SDL look at its event queue
// (SDL_PumpEvents, SDL_PollEvent, SDL_WaitEvent): the launcher's definitions
// of those functions come first in the process's lookup scope, dispatch, and
// go on to SDL's own.

// Opens (true) or closes the window in which events reach the engine; the
// calling thread becomes the one they are dispatched on.
void SetEngineTakesEvents(bool takes);

// Dispatches what is waiting, when called on that thread inside the window;
// otherwise does nothing.  Never dispatches inside a dispatch.
void DispatchPlatformEvents();
