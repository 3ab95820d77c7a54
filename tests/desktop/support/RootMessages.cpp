/*
 * Watches one X display's root window through a connection of its own, plus a hidden 1x1
 * input-only window it creates. Poll drains each pending event. It keeps _NET_ACTIVE_WINDOW client
 * messages as Activation records. It joins _NET_STARTUP_INFO pieces per sending window until a
 * piece holds a NUL, then moves the whole text into startupMessages. ServerTime replaces a
 * property on the hidden window and takes the server's timestamp from the resulting
 * PropertyNotify. Activate puts that time into a pager-style activation request. Without a
 * display, each method returns at once with an empty result or 0.
 */
#include "RootMessages.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace desktop {

RootMessages::RootMessages(const std::string& display) : m_dpy(XOpenDisplay(display.c_str())) {
  if (m_dpy == nullptr) return;
  const Window root = DefaultRootWindow(m_dpy);
  // A ClientMessage sent to the root with SubstructureNotifyMask reaches each client that selected
  // that mask there, which is how this connection sees other clients' requests to the window
  // manager.
  XSelectInput(m_dpy, root, SubstructureNotifyMask | PropertyChangeMask);
  XSetWindowAttributes attributes{};
  // The window is never mapped; it only receives the PropertyNotify that ServerTime waits for.
  attributes.override_redirect = True;
  attributes.event_mask = PropertyChangeMask;
  m_window = XCreateWindow(m_dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &attributes);
  // The sync makes the selection and the window take effect on the server before any test action
  // that this watch must see.
  XSync(m_dpy, False);
}

RootMessages::~RootMessages() {
  if (m_dpy != nullptr) XCloseDisplay(m_dpy);
}

void RootMessages::Poll() {
  if (m_dpy == nullptr) return;
  const Atom active = XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False);
  const Atom begin = XInternAtom(m_dpy, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(m_dpy, "_NET_STARTUP_INFO", False);
  while (XPending(m_dpy) > 0) {
    XEvent event;
    XNextEvent(m_dpy, &event);
    if (event.type != ClientMessage) continue;
    const XClientMessageEvent& m = event.xclient;
    // With format 32, l[0] carries the source and l[1] the timestamp, as the Activation fields
    // expect.
    if (m.message_type == active && m.format == 32) {
      activations.push_back({m.window, m.data.l[0], static_cast<unsigned long>(m.data.l[1])});
      continue;
    }
    if ((m.message_type != begin && m.message_type != more) || m.format != 8) continue;
    auto it = m_partial.begin();
    while (it != m_partial.end() && it->first != m.window) ++it;
    if (m.message_type == begin) {
      // A new BEGIN from a window restarts its text and drops any unfinished message from that
      // window.
      if (it == m_partial.end()) it = m_partial.insert(m_partial.end(), {m.window, std::string()});
      it->second.clear();
    } else if (it == m_partial.end()) {
      continue;  // a piece whose beginning was missed
    }
    // Each piece carries at most 20 bytes, and a NUL marks the last one. For example, a 45-byte
    // message arrives as 20, 20 and 5 bytes plus a NUL: two whole appends, then five bytes, and
    // the message is complete.
    const void* end = std::memchr(m.data.b, '\0', 20);
    it->second.append(m.data.b, end != nullptr ? static_cast<const char*>(end) - m.data.b : 20);
    if (end != nullptr) {
      startupMessages.push_back(it->second);
      m_partial.erase(it);
    }
  }
}

unsigned long RootMessages::ServerTime() {
  if (m_dpy == nullptr) return 0;
  const Atom stamp = XInternAtom(m_dpy, "_GAMESHELL_TEST_TIME", False);
  // Replacing the property, even with the same byte, produces a PropertyNotify stamped with the
  // server's time.
  XChangeProperty(m_dpy, m_window, stamp, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("t"), 1);
  XSync(m_dpy, False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    // Each PropertyNotify for this window is taken from the queue whether or not it names the
    // stamp atom.
    if (XCheckTypedWindowEvent(m_dpy, m_window, PropertyNotify, &event) && event.xproperty.atom == stamp)
      return event.xproperty.time;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // 0 means no notice arrived within five seconds.
  return 0;
}

void RootMessages::Activate(unsigned long window) {
  if (m_dpy == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.send_event = True;
  event.xclient.display = m_dpy;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  // Source 2 marks a pager or task bar. The event goes to the root with the redirect mask, so the
  // window manager receives it.
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = static_cast<long>(ServerTime());
  XSendEvent(m_dpy, DefaultRootWindow(m_dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(m_dpy);
}

std::string RootMessages::StartupId(unsigned long window) {
  if (m_dpy == nullptr) return std::string();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string id;
  // The length is counted in 32-bit units, so up to 4096 bytes are read. Only 8-bit data is kept,
  // and count is then its byte length.
  if (XGetWindowProperty(m_dpy, window, XInternAtom(m_dpy, "_NET_STARTUP_ID", False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 8)
    id.assign(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  return id;
}

}  // namespace desktop
