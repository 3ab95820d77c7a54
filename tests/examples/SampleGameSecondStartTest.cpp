// Starting the sample game while it runs, on a real X display: the running
// game logs the command line it was handed, names it in its window's title,
// and asks the window manager to bring that window to the front.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "BundleRun.h"
#include "XDisplay.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// Watches the root window for the window manager's activation requests.
class ActivationWatch {
 public:
  explicit ActivationWatch(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (dpy_ == nullptr) return;
    activeWindow_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, False);
  }
  ~ActivationWatch() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  bool open() const { return dpy_ != nullptr; }

  // The title of the first window whose activation is asked for within the
  // time, or "<none>".  The game renames its window on its own connection to
  // the X server and the launcher asks for activation on another, so the
  // server may see the request first: the title is read until it is
  // `expected` or the time is up.
  std::string WaitForRequest(int timeoutMs, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Window window = 0;
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
      while (window == 0 && XPending(dpy_) > 0) {
        XEvent event;
        XNextEvent(dpy_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == activeWindow_)
          window = event.xclient.window;
      }
      if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (window == 0) return "<none>";
    std::string title = Title(window);
    while (title != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      title = Title(window);
    }
    return title;
  }

 private:
  std::string Title(Window window) {
    char* name = nullptr;
    std::string title = "<untitled>";
    if (XFetchName(dpy_, window, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
    return title;
  }

  Display* dpy_;
  Atom activeWindow_ = None;
};

// SDL's X11 driver leaks in libX11 itself (see tests/lsan.supp).
std::string LsanOptions() {
  const char* source = std::getenv("GAMESHELL_SOURCE_DIR");
  return std::string("suppressions=") + (source != nullptr ? source : ".") + "/tests/lsan.supp";
}

TEST(SampleGameSecondStart, TheRunningGameShowsWhatTheSecondStartHandedIt) {
  bundle::TempDir dir;
  // No window manager: the game's activation request reaches the root
  // window, where the watch sees it.
  desktop::XDisplay x((dir.path() / "display").string(), false);
  ASSERT_EQ(x.error(), "");
  ActivationWatch watch(x.name());
  ASSERT_TRUE(watch.open());

  const fs::path game = bundle::CopyBundle(dir.path());
  fs::create_directories(dir.path() / "home");
  fs::create_directories(dir.path() / "prefs-all-users");
  const std::map<std::string, std::string> env = {
      {"HOME", (dir.path() / "home").string()},
      {"QMW_PREFS_ALL_USERS_DIR", (dir.path() / "prefs-all-users").string()},
      {"DISPLAY", x.name()},
      {"WAYLAND_DISPLAY", ""},
      {"SDL_VIDEODRIVER", "x11"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"TUNEBOX_AUDIO_DRIVER", "none"},
      {"SAMPLEGAME_DEMO_SECONDS", "6"},
      {"LSAN_OPTIONS", LsanOptions()},
  };
  const fs::path log = dir.path() / "home/Library/Application Support/Quillmarsh/SampleGame/SampleGame.txt";

  bundle::Result first;
  std::thread running([&] { first = bundle::Run(game, {}, env, 60); });
  // The second start comes once the game has opened its window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (testsupport::ReadFile(log).find("[game] Run:") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bundle::Result second = bundle::Run(game, {"-level", "two words"}, env, 20);
  const std::string message = "CommandLine|" + bundle::Executable(game).string() + "|-level|two words|";
  const std::string title = watch.WaitForRequest(5000, "SampleGame - " + message.substr(0, 60) + "...");
  running.join();

  EXPECT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_EQ(second.output.find("did not answer"), std::string::npos) << second.output;
  EXPECT_EQ(first.exitStatus, 0) << first.output;
  const std::string text = testsupport::ReadFile(log);
  EXPECT_NE(text.find("[SendIPC] " + message + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[game] message: " + message + "\n"), std::string::npos) << text;
  // The title names the message (cut to 60 bytes).
  EXPECT_EQ(title, "SampleGame - " + message.substr(0, 60) + "...");
}

}  // namespace
