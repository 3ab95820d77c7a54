// The game ends early, and cleanly, on an SDL quit event: Ctrl+C and a
// termination request reach it as one, like the window's close box and the
// Quit item.
#include <gtest/gtest.h>
#include <signal.h>

#include "BundleRun.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  int signalNumber;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SampleGameQuit : public ::testing::TestWithParam<Case> {};

TEST_P(SampleGameQuit, EndsTheRunAndClosesCleanly) {
  bundle::TempDir dir;
  fs::path app = bundle::CopyBundle(dir.path());
  fs::path home = dir.path() / "home";
  fs::create_directories(home);
  fs::create_directories(dir.path() / "prefs-all-users");
  bundle::Result result =
      bundle::RunAndSignal(app, {},
                           {
                               {"HOME", home.string()},
                               {"QMW_PREFS_ALL_USERS_DIR", (dir.path() / "prefs-all-users").string()},
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""},
                               {"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"TUNEBOX_AUDIO_DRIVER", "none"},
                               {"SAMPLEGAME_DEMO_SECONDS", "60"},
                           },
                           GetParam().signalNumber, 2.0, 60);
  ASSERT_FALSE(result.timedOut) << "the game did not end on the signal\n" << result.output;
  EXPECT_EQ(result.exitStatus, 0) << result.output;

  std::string log =
      bundle::ReadText(home / "Library/Application Support/Quillmarsh/SampleGame/SampleGame.txt");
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
                           return std::string(info.param.name);
                         });

}  // namespace
