#include "platform/appshell/WindowActivation.h"

#include <X11/Xlib.h>

bool RequestWindowActivation(void* display, unsigned long window) {
  Display* dpy = static_cast<Display*>(display);
  if (dpy == nullptr || window == 0) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(dpy, window, &attributes) == 0) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.serial = 0;
  event.xclient.send_event = True;
  event.xclient.display = dpy;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // the request comes from an application
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  const Status sent =
      XSendEvent(dpy, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(dpy);
  return sent != 0;
}
