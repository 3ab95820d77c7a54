// The launcher's alert and question as real desktop dialogs: the test engine
// shows them from zplRun on a private X server with a window manager, and the
// test answers them with keys, as a user would.
#include <gtest/gtest.h>

#include "LauncherHarness.h"
#include "XDisplay.h"

namespace {

struct Case {
  const char* kind;               // as the test engine names it
  std::vector<std::string> keys;  // typed into the dialog
  const char* answer;             // what the engine recorded
};

// Each dialog comes up with its default button, OK, focused: Return presses
// it; Shift+Tab moves to Cancel first.
const Case kCases[] = {
    {"alert", {"Return"}, "-"},
    {"ask", {"Return"}, "1"},
    {"ask", {"shift+Tab", "Return"}, "0"},
};

std::vector<std::vector<std::string>> Dialogs(const std::string& records) {
  std::vector<std::vector<std::string>> out;
  for (const auto& record : harness::ReadRecords(records))
    if (!record.empty() && record[0] == "dialog") out.push_back(record);
  return out;
}

TEST(DialogsOnDesktop, AlertAndQuestionsAreAnsweredOnScreenAndTheLauncherGoesOn) {
  harness::TempDir temp;
  desktop::XDisplay display(temp.path() + "/display", true);
  ASSERT_EQ(display.error(), "");
  const harness::Bundle bundle = harness::MakeBundle(temp.path(), "Game", harness::TestEnginePath());
  const std::string records = temp.path() + "/records";

  std::string kinds;
  for (const Case& c : kCases) kinds += std::string(kinds.empty() ? "" : ",") + c.kind;
  harness::RunOptions options;
  options.home = temp.path();
  options.env = {{"TESTENGINE_RECORD", records},
                 {"TESTENGINE_DIALOGS", kinds},
                 {"DISPLAY", display.name()},
                 {"SDL_VIDEODRIVER", ""},
                 {"SDL_AUDIODRIVER", ""},
                 // No accessibility bus on this display.
                 {"NO_AT_BRIDGE", "1"}};
  const std::string out = temp.path() + "/launcher.out", err = temp.path() + "/launcher.err";
  const int pid = harness::StartLauncher(bundle.exe, options, out, err);

  for (size_t k = 0; k < std::size(kCases); ++k) {
    const Case& c = kCases[k];
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(k + 1));
    const std::vector<unsigned long> windows = display.FindWindows("^Error$", 20000);
    ASSERT_EQ(windows.size(), 1u) << "dialogs on the display\n" << harness::ReadFile(err);
    const unsigned long window = windows.front();
    const desktop::WindowInfo info = display.Describe(window);
    EXPECT_TRUE(info.viewable);
    EXPECT_GT(info.width, 0);
    // Modal: the engine waits for the answer, and the new dialog has the
    // focus, so the user's keys go to it.
    EXPECT_EQ(Dialogs(records).size(), k);
    EXPECT_TRUE(desktop::WaitUntil([&] { return display.ActiveWindow() == window; }, 5000));
    ASSERT_TRUE(display.Type(c.keys));
    ASSERT_TRUE(desktop::WaitUntil([&] { return Dialogs(records).size() > k; }, 10000))
        << "the dialog did not close";
    const auto dialogs = Dialogs(records);
    ASSERT_EQ(dialogs[k].size(), 4u);
    EXPECT_EQ(dialogs[k][2], c.kind);
    EXPECT_EQ(dialogs[k][3], c.answer);
    // Gone before the next one comes (which may reuse its id).
    EXPECT_TRUE(desktop::WaitUntil([&] { return display.FindWindows("^Error$", 0).empty(); }, 5000));
  }

  const harness::RunResult result = harness::WaitLauncher(pid, 20000, out, err);
  EXPECT_FALSE(result.timedOut) << "the launcher hung";
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const auto all = harness::ReadRecords(records);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back()[0], "zplClose");
}

}  // namespace
