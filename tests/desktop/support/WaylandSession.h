#pragma once

#include <string>
#include <vector>

#include "Child.h"
#include "XDisplay.h"
#include "support/ScratchFolder.h"

namespace desktop {

// A window as the compositor lists it.
struct View {
  std::string title;
  std::string shell;  // "xdg_shell" (a Wayland client) or "xwayland"
  bool focused = false;
  bool urgent = false;
  int x = 0, y = 0, width = 0, height = 0;  // the content, on the output
};

// A private Wayland session: a headless compositor (sway, on its pixman
// renderer) with XWayland, on an 800x600 output.  The compositor runs as the
// unprivileged user "nobody" (it refuses to run as root) in a folder of that
// user's; clients of any user reach it through the absolute path of its
// socket.  A valid activation token focuses a window, as on the desktops
// players have; an activation without one only marks it urgent.
class WaylandSession {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  WaylandSession();
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  const std::string& error() const { return m_sError; }
  // For a client that must speak Wayland: WAYLAND_DISPLAY, no DISPLAY (the
  // rest of this process's environment stays, the SDL library's choice too).
  Environment WaylandEnvironment() const;
  // For an X11 client, on XWayland: DISPLAY, no WAYLAND_DISPLAY.
  Environment XWaylandEnvironment() const;

  std::vector<View> Views() const;
  // The windows whose title matches the regular expression; empty when none
  // appears within `timeoutMs`.
  std::vector<View> FindViews(const std::string& titlePattern, int timeoutMs) const;
  // A token from the compositor, as a launcher asks for one before it starts
  // a program; empty on failure.
  std::string ActivationToken() const;
  // Closes the windows whose title matches the regular expression, as their
  // close button does.  (Keys typed through a virtual keyboard do not reach
  // GTK's dialogs on this compositor.)
  bool Close(const std::string& titlePattern) const;
  // The whole output; empty on failure.
  Image Screenshot() const;

 private:
  Environment ToolEnvironment() const;
  ToolResult Tool(const std::vector<std::string>& argv, const Environment& env) const;
  ToolResult SwayMsg(const std::vector<std::string>& args) const;

  testsupport::ScratchFolder m_Folder{"wayland-session"};
  std::string m_sRuntime;  // the compositor's XDG_RUNTIME_DIR
  std::string m_sSocket;   // its Wayland socket, an absolute path
  std::string m_sIpc;      // its command socket
  std::string m_sX;        // XWayland's ":N"
  std::string m_sError;
  Child m_Compositor;
};

}  // namespace desktop
