// A later launch of the sample game on the desktops players have: a Wayland
// session (a headless sway, with XWayland) and an X server with an EWMH
// window manager (openbox).  The game's window comes forward when the launch
// brings a token and only as far as the desktop allows without one; a
// desktop launch with a document delivers only that document; the first
// launch's startup notification ends once the window is up; dialogs appear
// in a Wayland-only session.
//
// What each desktop did is printed on standard output ("desktop: ..."), for
// the record of how they differ.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BundleRun.h"
#include "LauncherHarness.h"
#include "RootMessages.h"
#include "WaylandSession.h"
#include "XDisplay.h"

namespace {

namespace fs = std::filesystem;

// The sample game's drawing: the loop's bar at full volume, the music's at 0.8.
const uint32_t kLoopBar = 0x3fa7ff, kMusicBar = 0xc77dff;
const int kTrack = 448;

// This run's programs take SDL 1.2 from its reimplementation over SDL 2,
// which can show a native Wayland window; the classic library needs XWayland.
bool OnSdlOverSdl2() {
  const char* folder = std::getenv("GAMESHELL_SDL_EXPECT");
  return folder != nullptr && *folder != '\0';
}

// SDL's X11 driver leaks in libX11 itself (see tests/lsan.supp).
std::string LsanOptions() {
  const char* source = std::getenv("GAMESHELL_SOURCE_DIR");
  return std::string("suppressions=") + (source != nullptr ? source : ".") + "/tests/lsan.supp";
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A copy of the sample game in a scratch folder, with a private home, run
// in the background for as long as its demo lasts.
class Game {
 public:
  Game(const fs::path& folder, std::map<std::string, std::string> env) : m_Folder(folder) {
    m_Bundle = bundle::CopyBundle(folder);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "prefs-all-users");
    fs::create_directories(folder / "run");
    chmod((folder / "run").c_str(), 0700);
    m_Env = {
        {"HOME", (folder / "home").string()},
        {"XDG_RUNTIME_DIR", (folder / "run").string()},
        {"QMW_PREFS_ALL_USERS_DIR", (folder / "prefs-all-users").string()},
        {"SDL_AUDIODRIVER", "dummy"},
        {"TUNEBOX_AUDIO_DRIVER", "none"},
        // Longer than any test needs: each ends the game itself when done.
        {"SAMPLEGAME_DEMO_SECONDS", "120"},
        {"LSAN_OPTIONS", LsanOptions()},
        {"NO_AT_BRIDGE", "1"},
    };
    for (const auto& [k, v] : env) m_Env[k] = v;
  }
  // A test that failed half way ends its game rather than wait for the demo.
  ~Game() {
    if (!m_Running.joinable()) return;
    const fs::path exe = fs::weakly_canonical(bundle::Executable(m_Bundle));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (fs::read_symlink(entry.path() / "exe", ec) == exe) kill(std::stoi(name), SIGTERM);
    }
    m_Running.join();
  }

  void Start(std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = m_Env;
    for (const auto& [k, v] : extra) env[k] = v;
    m_Running = std::thread([this, env] { m_First = bundle::Run(m_Bundle, {}, env, 90); });
  }
  // A later launch; its tokens, if any, in `extra`.
  bundle::Result Again(const std::vector<std::string>& args, std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = m_Env;
    for (const auto& [k, v] : extra) env[k] = v;
    return bundle::Run(m_Bundle, args, env, 30);
  }
  // Ends the game (the window's close asks SDL to quit) and waits for it.
  const bundle::Result& Finish() {
    if (m_Running.joinable()) m_Running.join();
    return m_First;
  }

  fs::path Log() const {
    return m_Folder / "home/Library/Application Support/Quillmarsh/SampleGame/SampleGame.txt";
  }
  std::string LogText() const { return testsupport::ReadFile(Log()); }
  bool WaitForLog(const std::string& text, int timeoutMs) const {
    return desktop::WaitUntil([&] { return LogText().find(text) != std::string::npos; }, timeoutMs);
  }
  const fs::path& bundlePath() const { return m_Bundle; }
  const std::map<std::string, std::string>& env() const { return m_Env; }

 private:
  fs::path m_Folder;
  fs::path m_Bundle;
  std::map<std::string, std::string> m_Env;
  std::thread m_Running;
  bundle::Result m_First;
};

std::map<std::string, std::string> AsMap(const desktop::Environment& env) {
  return std::map<std::string, std::string>(env.begin(), env.end());
}

const desktop::View* Focused(const std::vector<desktop::View>& views) {
  for (const desktop::View& v : views)
    if (v.focused) return &v;
  return nullptr;
}

bool GameFocused(const desktop::WaylandSession& session) {
  const std::vector<desktop::View> views = session.Views();
  const desktop::View* f = Focused(views);
  return f != nullptr && f->title.rfind("SampleGame", 0) == 0;
}

// The focus thief's window has the focus.
bool ElsewhereFocused(const desktop::WaylandSession& session) {
  const std::vector<desktop::View> views = session.Views();
  const desktop::View* f = Focused(views);
  return f != nullptr && f->title == "Elsewhere";
}

std::string Describe(const desktop::WaylandSession& session) {
  std::string out;
  for (const desktop::View& v : session.Views())
    out += v.title + " (" + v.shell + (v.focused ? ", focused" : "") + (v.urgent ? ", urgent" : "") + ")\n";
  return out;
}

// Another window takes the focus, as when the player has gone on to
// something else: a zenity note, which stays until it is stopped.
desktop::Child FocusThief(const desktop::Environment& env, const std::string& folder) {
  desktop::Environment e = env;
  // GTK wants a runtime folder of its own user's.
  fs::create_directories(folder + "/thief-run");
  chmod((folder + "/thief-run").c_str(), 0700);
  e["XDG_RUNTIME_DIR"] = folder + "/thief-run";
  e["NO_AT_BRIDGE"] = "1";
  e["DBUS_SESSION_BUS_ADDRESS"] = "";
  return desktop::Child({"zenity", "--info", "--title=Elsewhere", "--text=elsewhere"}, e,
                        folder + "/thief.log");
}

TEST(WaylandSessionDesktop, TheGameShowsItsWindowComesForwardWithATokenAndTakesADesktopLaunchsDocument) {
  if (geteuid() != 0) GTEST_SKIP() << "the compositor runs as another user, which needs root";
  bundle::TempDir dir;
  desktop::WaylandSession session;
  ASSERT_EQ(session.error(), "");
  const bool native = OnSdlOverSdl2();
  const std::string shell = native ? "xdg_shell" : "xwayland";
  const char* desktopName = native ? "sway-native" : "sway-XWayland";
  std::map<std::string, std::string> env =
      AsMap(native ? session.WaylandEnvironment() : session.XWaylandEnvironment());
  env["SDL_VIDEODRIVER"] = native ? "wayland" : "x11";
  Game game(dir.path(), env);
  // Started from the desktop with a token, which ends the launch's feedback
  // once the window is up.
  const std::string firstToken = session.ActivationToken();
  ASSERT_NE(firstToken, "");
  game.Start({{"XDG_ACTIVATION_TOKEN", firstToken}});

  // The window, with its title, from the compositor's own list.
  const std::vector<desktop::View> views = session.FindViews("^SampleGame", 30000);
  ASSERT_EQ(views.size(), 1u) << Describe(session) << game.LogText();
  EXPECT_EQ(views[0].title, "SampleGame");
  EXPECT_EQ(views[0].shell, shell);
  ASSERT_TRUE(game.WaitForLog("[game] Run:", 30000)) << game.LogText();
  EXPECT_TRUE(game.WaitForLog(native ? "[Launch] used the launch's token on the window\n"
                                     : "[Launch] startup notification ended: " + firstToken + "\n",
                              10000))
      << game.LogText();

  // One bar per voice: the loop's at full volume, the music's at the game's 0.8.
  desktop::Image shot;
  desktop::WaitUntil(
      [&] {
        shot = session.Screenshot();
        return shot.WidestRun(kLoopBar) > 0 && shot.WidestRun(kMusicBar) > 0;
      },
      20000);
  ASSERT_EQ(shot.width, desktop::WaylandSession::kWidth) << "no screenshot";
  if (native) {
    // SDL 2 scales the game's 480-pixel surface to the size the compositor
    // tiles the window at (less its borders, within 1%).
    const double scale = views[0].width / 480.0;
    const int loop = shot.WidestRun(kLoopBar);
    EXPECT_NEAR(loop, kTrack * scale, 0.01 * kTrack * scale) << views[0].width;
    EXPECT_NEAR(shot.WidestRun(kMusicBar), 0.8 * loop, 2);
  } else {
    EXPECT_EQ(shot.WidestRun(kLoopBar), kTrack);
    EXPECT_EQ(shot.WidestRun(kMusicBar), int(0.8f * kTrack));
  }

  // A later launch from the desktop without a token, then with one, each
  // while another window has the focus.
  const std::string folder = dir.path().string();
  {
    desktop::Child thief = FocusThief(session.WaylandEnvironment(), folder);
    ASSERT_TRUE(desktop::WaitUntil([&] { return ElsewhereFocused(session); }, 20000)) << Describe(session);
    const size_t said = Lines(game.LogText(), "[Launch] ").size();
    const bundle::Result plain = game.Again({"-psn_0_0"});
    EXPECT_EQ(plain.exitStatus, 0) << plain.output;
    // The running copy says what it asked of the desktop, if anything.
    ASSERT_TRUE(desktop::WaitUntil([&] { return Lines(game.LogText(), "[Launch] ").size() > said; }, 10000))
        << game.LogText();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool forward = GameFocused(session);
    std::printf("desktop: %s, no token: %s\n", desktopName, forward ? "came forward" : "stayed behind");
    // A Wayland client may not take the focus unasked.
    if (native) {
      EXPECT_FALSE(forward) << Describe(session);
    }
    thief.Stop();
  }
  {
    desktop::Child thief = FocusThief(session.WaylandEnvironment(), folder);
    ASSERT_TRUE(desktop::WaitUntil([&] { return ElsewhereFocused(session); }, 20000)) << Describe(session);
    const std::string token = session.ActivationToken();
    ASSERT_NE(token, "");
    const bundle::Result launched = game.Again({"-psn_0_0"}, {{"XDG_ACTIVATION_TOKEN", token}});
    EXPECT_EQ(launched.exitStatus, 0) << launched.output;
    const bool forward = desktop::WaitUntil([&] { return GameFocused(session); }, 10000);
    std::printf("desktop: %s, a token from the compositor: %s\n", desktopName,
                forward ? "came forward" : "stayed behind");
    EXPECT_TRUE(forward) << Describe(session) << game.LogText();
    thief.Stop();
  }

  // The desktop opens a document with the installed entry while the game
  // runs: the game gets the document and nothing else.
  const fs::path share = dir.path() / "share";
  const fs::path tool = GAMESHELL_DESKTOP_TOOL;
  const bundle::Result installed = bundle::RunProgram(tool, {"install", game.bundlePath().string()},
                                                      {{"XDG_DATA_HOME", share.string()}}, 30);
  ASSERT_EQ(installed.exitStatus, 0) << installed.output;
  const fs::path document = dir.path() / "saved game.sav";
  testsupport::WriteFile(document.string(), "saved\n");
  const size_t before = Lines(game.LogText(), "[SendIPC] ").size();
  std::map<std::string, std::string> launchEnv = game.env();
  launchEnv["XDG_DATA_HOME"] = share.string();
  const bundle::Result opened = bundle::RunProgram(
      "/usr/bin/gio",
      {"launch", (share / "applications/com.qmworks.SampleGame.desktop").string(), document.string()},
      launchEnv, 30);
  EXPECT_EQ(opened.exitStatus, 0) << opened.output;
  ASSERT_TRUE(game.WaitForLog("[SendIPC] OpenFile|" + document.string() + "\n", 20000)) << game.LogText();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<std::string> delivered = Lines(game.LogText(), "[SendIPC] ");
  delivered.erase(delivered.begin(),
                  delivered.begin() + static_cast<long>(std::min(before, delivered.size())));
  EXPECT_EQ(delivered, std::vector<std::string>{"[SendIPC] OpenFile|" + document.string()});

  // Closing the window ends the game.
  EXPECT_TRUE(session.Close("^SampleGame"));
  const bundle::Result& first = game.Finish();
  EXPECT_EQ(first.exitStatus, 0) << first.output;
}

TEST(WaylandSessionDesktop, DialogsAndTheWebAddressHelperWorkWithoutAnXServer) {
  if (geteuid() != 0) GTEST_SKIP() << "the compositor runs as another user, which needs root";
  harness::TempDir temp;
  desktop::WaylandSession session;
  ASSERT_EQ(session.error(), "");
  const harness::Bundle game = harness::MakeBundle(temp.path(), "Game", harness::TestEnginePath());
  const std::string records = temp.path() + "/records";
  harness::RunOptions options;
  options.home = temp.path();
  options.env = AsMap(session.WaylandEnvironment());
  options.env["TESTENGINE_RECORD"] = records;
  options.env["TESTENGINE_DIALOGS"] = "alert,ask,url";
  // The user's default web browser: a program that notes what it is asked
  // to open.
  const std::string opened = temp.path() + "/opened";
  const std::string browser = temp.path() + "/browser";
  testsupport::WriteFile(browser, "#!/bin/sh\necho \"$1\" >>'" + opened + "'\n");
  chmod(browser.c_str(), 0755);
  fs::create_directories(temp.path() + "/data/applications");
  fs::create_directories(temp.path() + "/config");
  testsupport::WriteFile(temp.path() + "/data/applications/test-browser.desktop",
                         "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + browser +
                             " %u\nMimeType=x-scheme-handler/http;\n");
  testsupport::WriteFile(temp.path() + "/config/mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n");
  options.env["XDG_DATA_HOME"] = temp.path() + "/data";
  options.env["XDG_CONFIG_HOME"] = temp.path() + "/config";
  options.env["XDG_CURRENT_DESKTOP"] = "";
  options.env["DESKTOP_SESSION"] = "";
  options.env["BROWSER"] = "";
  // The harness's dummy SDL drivers stay: the dialogs are the launcher's own
  // programs, and the classic SDL 1.2 has no Wayland driver.
  options.env["NO_AT_BRIDGE"] = "1";
  options.env["DBUS_SESSION_BUS_ADDRESS"] = "";
  const std::string out = temp.path() + "/launcher.out", err = temp.path() + "/launcher.err";
  const int pid = harness::StartLauncher(game.exe, options, out, err);
  // The alert, then the question, each closed as its close button does: the
  // alert is dismissed, the question answered with Cancel.
  for (const char* expected : {"-", "0"}) {
    SCOPED_TRACE(expected);
    const std::vector<desktop::View> dialogs = session.FindViews("^Error$", 20000);
    ASSERT_EQ(dialogs.size(), 1u) << Describe(session) << harness::ReadFile(err);
    EXPECT_EQ(dialogs[0].shell, "xdg_shell");
    ASSERT_TRUE(desktop::WaitUntil(
        [&] {
          const std::vector<desktop::View> now = session.Views();
          const desktop::View* f = Focused(now);
          return f != nullptr && f->title == "Error";
        },
        5000));
    const auto before = harness::ReadRecords(records);
    const size_t answered = std::count_if(before.begin(), before.end(),
                                          [](const auto& r) { return !r.empty() && r[0] == "dialog"; });
    ASSERT_TRUE(session.Close("^Error$"));
    std::vector<std::string> last;
    ASSERT_TRUE(desktop::WaitUntil(
        [&] {
          size_t n = 0;
          for (const auto& r : harness::ReadRecords(records))
            if (!r.empty() && r[0] == "dialog" && ++n == answered + 1) last = r;
          return !last.empty();
        },
        10000))
        << "the dialog was not answered";
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[3], expected);
    EXPECT_TRUE(desktop::WaitUntil([&] { return session.FindViews("^Error$", 0).empty(); }, 5000));
  }
  // Then the web address, to the user's browser.
  EXPECT_TRUE(
      desktop::WaitUntil([&] { return harness::ReadFile(opened) == "http://example.invalid/3\n"; }, 10000))
      << harness::ReadFile(opened) << harness::ReadFile(err);
  const harness::RunResult result = harness::WaitLauncher(pid, 20000, out, err);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
}

TEST(OpenboxDesktop, ALaunchAfterTheUsersLastActionComesForwardAndStartupNotificationEnds) {
  bundle::TempDir dir;
  desktop::XDisplay display((dir.path() / "display").string(), true);
  ASSERT_EQ(display.error(), "");
  desktop::RootMessages root(display.name());
  ASSERT_TRUE(root.open());
  std::map<std::string, std::string> env = AsMap(display.ClientEnvironment());
  env["WAYLAND_DISPLAY"] = "";
  env["SDL_VIDEODRIVER"] = "x11";
  Game game(dir.path(), env);

  // The desktop's own launch: its startup notification ends once the window is up.
  const std::string firstId = "gameshell-test-first_TIME" + std::to_string(root.ServerTime());
  game.Start({{"DESKTOP_STARTUP_ID", firstId}});
  const std::vector<unsigned long> windows = display.FindWindows("^SampleGame", 30000);
  ASSERT_EQ(windows.size(), 1u) << game.LogText();
  const unsigned long window = windows[0];
  auto heard = [&](const std::string& message) {
    return desktop::WaitUntil(
        [&] {
          root.Poll();
          return std::find(root.startupMessages.begin(), root.startupMessages.end(), message) !=
                 root.startupMessages.end();
        },
        10000);
  };
  EXPECT_TRUE(heard("remove: ID=" + firstId)) << ::testing::PrintToString(root.startupMessages);
  EXPECT_EQ(root.StartupId(window), firstId);

  // The player goes on to another window and clicks in it; then launches the
  // game again from the desktop, which stamps the launch with the time.
  const std::string folder = dir.path().string();
  desktop::Environment thiefEnv = display.ClientEnvironment();
  thiefEnv["WAYLAND_DISPLAY"] = "";
  desktop::Child thief = FocusThief(thiefEnv, folder);
  ASSERT_FALSE(display.FindWindows("^Elsewhere$", 20000).empty());
  const unsigned long other = display.FindWindows("^Elsewhere$", 0)[0];
  ASSERT_TRUE(desktop::WaitUntil([&] { return display.ActiveWindow() == other; }, 10000));
  ASSERT_TRUE(display.Type({"Tab"}));
  // For the record, what the window manager does with a launch that has no
  // token, and with one stamped before the user's last action.
  const struct {
    const char* what;
    std::string id;
  } trials[] = {{"no token", ""}, {"a startup id before the last user action", "gameshell-test-old_TIME1"}};
  for (const auto& trial : trials) {
    const bundle::Result r = game.Again({"-psn_0_0"}, {{"DESKTOP_STARTUP_ID", trial.id}});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    const bool came = desktop::WaitUntil([&] { return display.ActiveWindow() == window; }, 3000);
    std::printf("desktop: openbox, %s: %s\n", trial.what, came ? "came forward" : "stayed behind");
    // The player goes back to the other window and types there.
    root.Activate(other);
    ASSERT_TRUE(desktop::WaitUntil([&] { return display.ActiveWindow() == other; }, 10000));
    ASSERT_TRUE(display.Type({"Tab"}));
  }
  const unsigned long time = root.ServerTime();
  ASSERT_NE(time, 0u);
  const std::string secondId = "gameshell-test-second_TIME" + std::to_string(time);
  root.Poll();
  root.activations.clear();
  const bundle::Result again = game.Again({"-psn_0_0"}, {{"DESKTOP_STARTUP_ID", secondId}});
  EXPECT_EQ(again.exitStatus, 0) << again.output;
  const bool forward = desktop::WaitUntil([&] { return display.ActiveWindow() == window; }, 10000);
  std::printf("desktop: openbox, a startup id after the last user action: %s\n",
              forward ? "came forward" : "stayed behind");
  EXPECT_TRUE(forward);
  EXPECT_TRUE(heard("remove: ID=" + secondId)) << ::testing::PrintToString(root.startupMessages);
  root.Poll();
  ASSERT_FALSE(root.activations.empty());
  EXPECT_EQ(root.activations[0].window, window);
  EXPECT_EQ(root.activations[0].source, 1);
  EXPECT_EQ(root.activations[0].time, time);
  thief.Stop();

  // Escape, in the game's window, ends it.
  EXPECT_TRUE(desktop::WaitUntil([&] { return display.ActiveWindow() == window; }, 5000));
  EXPECT_TRUE(display.Type({"Escape"}));
  const bundle::Result& first = game.Finish();
  EXPECT_EQ(first.exitStatus, 0) << first.output;
}

}  // namespace
