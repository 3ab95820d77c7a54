#pragma once

#include <string>
#include <vector>

// Xlib's Display, without its macros in every test that includes this.
struct _XDisplay;

namespace desktop {

// Watches an X display's root window for what clients ask of the window
// manager there: activation requests (EWMH _NET_ACTIVE_WINDOW) and
// startup-notification messages (_NET_STARTUP_INFO, put together from their
// 20-byte pieces).
class RootMessages {
 public:
  struct Activation {
    unsigned long window = 0;
    long source = 0;  // 1: an application, 2: a pager or task bar
    unsigned long time = 0;
  };

  explicit RootMessages(const std::string& display);
  ~RootMessages();
  RootMessages(const RootMessages&) = delete;
  RootMessages& operator=(const RootMessages&) = delete;

  bool open() const { return m_dpy != nullptr; }
  // Reads what has arrived into the lists below.
  void Poll();
  // The X server's time now, which a launcher puts in a startup id: read
  // from the notice of a change to a window of the watch's own.
  unsigned long ServerTime();
  // Asks the window manager to activate a window, as a task bar does on a
  // click (source 2, which no window manager holds back).
  void Activate(unsigned long window);
  // A window's _NET_STARTUP_ID, "" when it has none.
  std::string StartupId(unsigned long window);

  std::vector<Activation> activations;
  std::vector<std::string> startupMessages;

 private:
  _XDisplay* m_dpy = nullptr;
  unsigned long m_window = 0;
  std::vector<std::pair<unsigned long, std::string>> m_partial;  // per sending window
};

}  // namespace desktop
