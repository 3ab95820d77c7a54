#pragma once

// Asks the desktop to bring a window to the front and give it the focus: on
// X11 the window manager's _NET_ACTIVE_WINDOW request (EWMH), sent to the
// root window of the window's screen.  display is the connection (an Xlib
// Display*), window the top-level window.  False when there is nothing to
// ask; whether the window manager grants it is its own choice.
bool RequestWindowActivation(void* display, unsigned long window);
