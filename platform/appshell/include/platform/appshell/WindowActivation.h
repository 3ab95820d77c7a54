#pragma once

// Bringing a window to the front the way the desktop allows it.

// X11: asks the window manager to activate a top-level window with an EWMH
// _NET_ACTIVE_WINDOW request from an application (source indication 1),
// sent to the root window of the window's screen.  display is the connection
// (an Xlib Display*).  `userTime` is the X server time of the user's action
// that asked for it (a launch's startup id carries it), 0 when unknown: a
// window manager that prevents focus stealing weighs it against the user's
// latest action.  False when there is nothing to ask; whether the window
// manager grants it is its own choice.
bool RequestWindowActivation(void* display, unsigned long window, unsigned long userTime = 0);

// X11: ends a launch's startup notification (the busy cursor, the launch
// feedback in a task bar) with a "remove:" _NET_STARTUP_INFO message, and
// names the launch on the window (_NET_STARTUP_ID) for the window manager.
bool EndStartupNotification(void* display, unsigned long window, const char* startupId);

// Wayland: asks the compositor to activate a surface with a token from the
// launching side (xdg-activation-v1); using the token also ends that launch's
// feedback.  display is the client's wl_display, surface its wl_surface; the
// request goes out on a queue of its own, so the caller's queues are left
// alone.  Call it on the thread that dispatches the display's default queue.
// False when the compositor has no activation protocol or the connection
// failed.
bool ActivateWaylandSurface(void* display, void* surface, const char* token);
