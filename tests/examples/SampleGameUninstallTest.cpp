// "SampleGame -Uninstall" on an installed sample: it asks, removes what the
// bundle's list names, and offers the exit poll.  The questions are answered
// on a pseudo-terminal, as a person at a terminal would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "BundleRun.h"
#include "UninstallList.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* typed;  // the answers, one line each
  bool removed;
};

// Names the case in test listings: gtest would print its bytes otherwise,
// which differ from run to run and so from the names ctest discovered.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class SampleGameUninstall : public ::testing::TestWithParam<Case> {};

TEST_P(SampleGameUninstall, RemovesWhatTheListNamesOnlyWhenConfirmed) {
  const Case& c = GetParam();
  bundle::TempDir dir;
  fs::path app = bundle::CopyBundle(dir.path());
  fs::path home = dir.path() / "home";
  fs::path data = home / "Library/Application Support/Quillmarsh/SampleGame/";
  fs::create_directories(data);
  fs::create_directories(dir.path() / "prefs-all-users");
  // What a played game leaves: the two logs, and a list that names them.
  for (const char* name : {"SampleGame.txt", "dsWrapLog.txt"})
    testsupport::WriteFile((data / name).string(), "log\n");
  // The player added the game to the desktop's menu.
  fs::path share = dir.path() / "share";
  fs::create_directories(share);
  const char* tool = std::getenv("GAMESHELL_SOURCE_DIR");
  ASSERT_NE(tool, nullptr);
  bundle::Result added =
      bundle::RunProgram(fs::path(tool) / "tools/desktop/gameshell-desktop", {"install", app.string()},
                         {{"XDG_DATA_HOME", share.string()}}, 60);
  ASSERT_EQ(added.exitStatus, 0) << added.output;
  fs::path entry = share / "applications/com.qmworks.SampleGame.desktop";
  fs::path icon = share / "icons/hicolor/64x64/apps/com.qmworks.SampleGame.png";
  ASSERT_TRUE(fs::exists(entry) && fs::exists(icon));
  fs::path list = bundle::Resources(app) / "uninstall.log";
  ASSERT_EQ(
      RefreshUninstallList(list.c_str(), UninstallListText(data.string(), "SampleGame", share.string())), 1);

  bundle::Result result =
      bundle::RunOnTerminal(app, {"-Uninstall"},
                            {
                                {"HOME", home.string()},
                                {"QMW_PREFS_ALL_USERS_DIR", (dir.path() / "prefs-all-users").string()},
                                {"DISPLAY", ""},
                                {"WAYLAND_DISPLAY", ""},
                                {"SDL_VIDEODRIVER", "dummy"},
                                {"SDL_AUDIODRIVER", "dummy"},
                                {"XDG_DATA_HOME", share.string()},
                            },
                            c.typed, 60);
  ASSERT_FALSE(result.timedOut) << result.output;
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("Are you sure you want to remove SampleGame"), std::string::npos)
      << result.output;

  EXPECT_EQ(fs::exists(data), !c.removed) << result.output;
  EXPECT_EQ(fs::exists(data.parent_path().parent_path()), !c.removed) << "the empty vendor folder";
  EXPECT_EQ(fs::exists(list), !c.removed);
  EXPECT_TRUE(fs::exists(home / "Library/Application Support")) << "not the game's to remove";
  EXPECT_TRUE(fs::exists(bundle::Resources(app) / "corvanec.dylib"));
  EXPECT_EQ(fs::exists(entry), !c.removed) << "the desktop entry goes with the game";
  EXPECT_EQ(fs::exists(icon), !c.removed);
  // The exit poll is offered after a removal, never after a refusal.
  EXPECT_EQ(result.output.find("exit poll") != std::string::npos, c.removed) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Answers, SampleGameUninstall,
                         ::testing::Values(Case{"Confirmed", "y\nn\n", true}, Case{"Refused", "n\n", false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
