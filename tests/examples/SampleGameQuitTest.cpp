// How a run of the game ends: early and cleanly on an SDL quit event (Ctrl+C
// and a termination request reach it as one, like the window's close box and
// the Quit item), and with one restart when it was started with -restart.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>

#include "BundleRun.h"

namespace {

namespace fs = std::filesystem;

// Gives the child a private HOME and preference folder under the temporary folder, removes DISPLAY
// and WAYLAND_DISPLAY (empty values unset them), and uses dummy drivers so the run needs no screen
// or sound device.
std::map<std::string, std::string> QuietEnvironment(const bundle::TempDir& dir) {
  fs::create_directories(dir.path() / "home");
  fs::create_directories(dir.path() / "prefs-all-users");
  return {
      {"HOME", (dir.path() / "home").string()},
      {"QMW_PREFS_ALL_USERS_DIR", (dir.path() / "prefs-all-users").string()},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""},
      {"SDL_VIDEODRIVER", "dummy"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"TUNEBOX_AUDIO_DRIVER", "none"},
  };
}

// The launcher's log lands under the private HOME set by QuietEnvironment.
fs::path LauncherLog(const bundle::TempDir& dir) {
  return dir.path() / "home/Library/Application Support/Quillmarsh/SampleGame/SampleGame.txt";
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits count: "aa" occurs 3
  // times in "aaaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

struct Case {
  const char* name;
  int signalNumber;
};

// gtest prints the case's name in failure messages instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SampleGameQuit : public ::testing::TestWithParam<Case> {};

TEST_P(SampleGameQuit, EndsTheRunAndClosesCleanly) {
  bundle::TempDir dir;
  fs::path app = bundle::CopyBundle(dir.path());
  auto env = QuietEnvironment(dir);
  // A 60-second demo cannot end before the signal arrives at 2 s, so only the signal can end the
  // run.
  env["SAMPLEGAME_DEMO_SECONDS"] = "60";
  bundle::Result result = bundle::RunAndSignal(app, {}, env, GetParam().signalNumber, 2.0, 60);
  ASSERT_FALSE(result.timedOut) << "the game did not end on the signal\n" << result.output;
  EXPECT_EQ(result.exitStatus, 0) << result.output;

  std::string log = testsupport::ReadFile(LauncherLog(dir));
  // "closed" is searched for after the quit event, and "Exiting" after "closed"; if one is
  // missing, searching onward from npos also fails, so the whole order is checked.
  size_t quit = log.find("[game] quit event at ");
  ASSERT_NE(quit, std::string::npos) << log;
  EXPECT_EQ(log.find("[game] demo finished"), std::string::npos) << log;
  size_t closed = log.find("[game] closed\n", quit);
  size_t exiting = log.find("[main] Exiting\n", closed);
  EXPECT_NE(closed, std::string::npos) << log;
  EXPECT_NE(exiting, std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, SampleGameQuit,
                         ::testing::Values(Case{"CtrlC", SIGINT}, Case{"Terminate", SIGTERM}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Names the instances CtrlC and Terminate.
                           return std::string(info.param.name);
                         });

TEST(SampleGameRestart, RestartsOnceWhenStartedWithRestart) {
  bundle::TempDir dir;
  fs::path app = bundle::CopyBundle(dir.path());
  auto env = QuietEnvironment(dir);
  // Two passes of a 6-second demo fit well within the 90-second limit.
  env["SAMPLEGAME_DEMO_SECONDS"] = "6";
  bundle::Result result = bundle::Run(app, {"-restart"}, env, 90);
  ASSERT_FALSE(result.timedOut) << result.output;
  EXPECT_EQ(result.exitStatus, 0) << result.output;

  std::string log = testsupport::ReadFile(LauncherLog(dir));
  // Two passes and two finished demos, with exactly one restart asked for and granted between
  // them.
  EXPECT_EQ(Count(log, "[game] Create, pass "), 2u) << log;
  EXPECT_EQ(Count(log, "[game] asking for a restart\n"), 1u) << log;
  EXPECT_EQ(Count(log, "[main] restart requested\n"), 1u) << log;
  EXPECT_EQ(Count(log, "[game] demo finished"), 2u) << log;
  // The second pass ends the process normally.
  size_t second = log.find("[game] Create, pass 2");
  // If pass 2 is missing, `second` is npos and this search fails too.
  EXPECT_NE(log.find("[game] closed\n", second), std::string::npos) << log;
}

}  // namespace
