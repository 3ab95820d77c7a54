#include "platform/appshell/WindowActivation.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

namespace {

// A value of a startup-notification message: quoted when it holds a blank, a
// quote or a backslash, those escaped.
std::string Quoted(const char* value) {
  if (std::strpbrk(value, " \"\\") == nullptr) return value;
  std::string out = "\"";
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + '"';
}

// A startup-notification message goes to the root window in pieces of 20
// bytes, the first of type _NET_STARTUP_INFO_BEGIN, its terminator included;
// the window of the pieces tells one sender's message from another's, so it
// is a window of the sender's own.
void SendStartupMessage(Display* dpy, Window root, const std::string& text) {
  const Atom begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = PropertyChangeMask | StructureNotifyMask;
  const Window sender = XCreateWindow(dpy, root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                                      CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  const size_t total = text.size() + 1;
  for (size_t at = 0; at < total; at += 20) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.display = dpy;
    event.xclient.window = sender;
    event.xclient.message_type = at == 0 ? begin : more;
    event.xclient.format = 8;
    const size_t n = total - at < 20 ? total - at : 20;
    std::memcpy(event.xclient.data.b, text.c_str() + at, n);
    XSendEvent(dpy, root, False, PropertyChangeMask, &event);
  }
  XDestroyWindow(dpy, sender);
}

}  // namespace

bool RequestWindowActivation(void* display, unsigned long window, unsigned long userTime) {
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
  event.xclient.data.l[1] = static_cast<long>(userTime);
  event.xclient.data.l[2] = 0;
  const Status sent =
      XSendEvent(dpy, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(dpy);
  return sent != 0;
}

bool EndStartupNotification(void* display, unsigned long window, const char* startupId) {
  Display* dpy = static_cast<Display*>(display);
  if (dpy == nullptr || window == 0 || startupId == nullptr || startupId[0] == '\0') return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(dpy, window, &attributes) == 0) return false;
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_STARTUP_ID", False),
                  XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(startupId),
                  static_cast<int>(std::strlen(startupId)));
  SendStartupMessage(dpy, attributes.root, "remove: ID=" + Quoted(startupId));
  XFlush(dpy);
  return true;
}
