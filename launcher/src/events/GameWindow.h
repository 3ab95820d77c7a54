#pragma once

#include "services/LaunchFrame.h"

// The game's window as the desktop sees it, and the two things the launcher
// asks of the desktop for it.  Main thread only (the thread that runs SDL's
// event loop), and only between SDL calls.

// A later launch asked the game to come forward: on X11 (XWayland too) an
// activation request from an application with the launch's time stamp, then
// the end of that launch's startup notification; on Wayland an activation
// with the launch's token.  Without a token only what the desktop allows:
// on X11 the request without a time stamp, which a window manager that
// prevents focus stealing may refuse; on Wayland nothing.
void BringGameWindowForward(const LaunchTokens& tokens);

// Ends this process's own launch feedback once its window is up (X11:
// startup notification "remove:"; Wayland: the launch's token used on the
// window).  Called at each dispatch; does something once per process.
void EndOwnLaunchFeedbackOnceShown(const LaunchTokens& own);

// The window of the SDL 2 library underneath sdl12-compat, when the process
// runs on it and that window is a Wayland surface: its wl_display and
// wl_surface; false otherwise (the classic library, or SDL 2 on X11, where
// SDL 1.2's own window information serves).
bool Sdl2WaylandWindow(void** display, void** surface);
