// Alerts and questions on each of their three routes (a desktop dialog
// program, the controlling terminal, standard error) and web addresses.  The
// desktop programs are recording stand-ins put first on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LauncherHarness.h"
#include "launcher/HostServices.h"
#include "support/ChildRun.h"

namespace {

// A child's exit status and what it wrote: the terminal's screen, or its
// standard error when it has no terminal.
struct ChildRun {
  int status = -1;
  std::string text;
};

// Runs `body` in a child whose controlling terminal is a new pseudo-terminal
// and answers `answer` once the prompt appears.
template <typename Body>
ChildRun OnTerminal(Body body, const std::string& prompt, const std::string& answer) {
  testsupport::ChildOptions options;
  options.streams = testsupport::ChildOptions::Streams::kTerminal;
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  options.answers = {{prompt, answer}};
  options.timeoutMs = 20000;
  const testsupport::ChildResult result = testsupport::RunChild(options, body);
  return ChildRun{result.exitStatus, result.out};
}

// Runs `body` in a child of a new session, so without a controlling
// terminal; its standard error is what it wrote.
template <typename Body>
ChildRun WithoutTerminal(Body body) {
  testsupport::ChildOptions options;
  options.streams = testsupport::ChildOptions::Streams::kSeparate;
  const testsupport::ChildResult result = testsupport::RunChild(options, body);
  return ChildRun{result.exitStatus, result.err};
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bNoNativeGui = 0;
    bin_ = temp_.path() + "/bin";
    std::filesystem::create_directories(bin_);
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* display = std::getenv("DISPLAY");
    savedDisplay_ = display ? display : "";
    hadDisplay_ = display != nullptr;
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    if (hadDisplay_)
      setenv("DISPLAY", savedDisplay_.c_str(), 1);
    else
      unsetenv("DISPLAY");
    g_bNoNativeGui = 0;
  }

  // A stand-in program that writes each argument on a line of `record` and
  // exits with `status`.
  std::string StandIn(const std::string& name, int status) {
    const std::string record = temp_.path() + "/" + name + ".args";
    harness::WriteProgram(bin_ + "/" + name,
                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                              "'\nexit " + std::to_string(status) + "\n");
    setenv("PATH", bin_.c_str(), 1);  // nothing but the stand-ins
    return record;
  }

  harness::TempDir temp_;
  harness::FakeX11Display display_;
  std::string bin_, savedPath_, savedDisplay_;
  bool hadDisplay_ = false;
};

TEST_F(Dialogs, TerminalQuestionIsOkOnlyForAnAnswerStartingWithY) {
  struct Case {
    const char* answer;
    int expected;
  } cases[] = {{"y\n", 1}, {"Y\n", 1}, {"yes please\n", 1}, {"n\n", 0}, {"\n", 0}, {" y\n", 0}, {"\x04", 0}};
  for (const Case& c : cases) {
    const ChildRun run = OnTerminal([] { return AskYesNof("Remove %s from your computer?", "Test Game"); },
                                    "OK? [y/N] ", c.answer);
    EXPECT_EQ(run.status, c.expected) << c.answer;
    EXPECT_NE(run.text.find("Error"), std::string::npos);
    EXPECT_NE(run.text.find("Remove Test Game from your computer?"), std::string::npos) << run.text;
  }
}

TEST_F(Dialogs, TerminalAlertWaitsUntilDismissed) {
  const ChildRun run = OnTerminal(
      [] {
        Alertf("ERROR\n\nCan't load %s!", "corvanec.dylib");
        return 7;
      },
      "[Press Enter]", "\n");
  EXPECT_EQ(run.status, 7);
  EXPECT_NE(run.text.find("Can't load corvanec.dylib!"), std::string::npos) << run.text;
}

TEST_F(Dialogs, SuppressedDialogsShowNothingAndAnswerNo) {
  const std::string record = StandIn("zenity", 0);
  setenv("DISPLAY", display_.display().c_str(), 1);
  g_bNoNativeGui = 1;
  Alertf("hidden");
  EXPECT_EQ(AskYesNof("hidden?"), 0);
  EXPECT_FALSE(harness::Exists(record));
}

TEST_F(Dialogs, DesktopQuestionShowsErrorHeadingWithOkAndCancel) {
  setenv("DISPLAY", display_.display().c_str(), 1);
  for (int status : {0, 1, 5}) {
    const std::string record = StandIn("zenity", status);
    // The heading in bold above the text; the text's markup characters escaped.
    EXPECT_EQ(AskYesNof("Sure about <%s> & more?", "it"), status == 0 ? 1 : 0) << status;
    EXPECT_EQ(harness::ReadLines(record),
              (std::vector<std::string>{"--question", "--title=Error", "--no-wrap", "--text=<b>Error</b>", "",
                                        "Sure about &lt;it&gt; &amp; more?", "--ok-label=OK",
                                        "--cancel-label=Cancel"}));
  }
}

TEST_F(Dialogs, DesktopAlertFallsBackToKdialog) {
  setenv("DISPLAY", display_.display().c_str(), 1);
  const std::string record = StandIn("kdialog", 0);
  Alertf("Broken %d", 3);
  EXPECT_EQ(harness::ReadLines(record),
            (std::vector<std::string>{"--title", "Error", "--error", "Broken 3"}));
}

TEST_F(Dialogs, TextsAreCutTo255BytesNeverInsideACharacter) {
  setenv("DISPLAY", display_.display().c_str(), 1);
  const std::string record = StandIn("zenity", 0);
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {std::string(2000, 'a'), std::string(255, 'a')},
      {std::string(254, 'a') + "\xC3\xA9", std::string(254, 'a')},               // é would end at byte 256
      {std::string(253, 'a') + "\xC3\xA9", std::string(253, 'a') + "\xC3\xA9"},  // ends at byte 255
      {std::string(253, 'a') + "\xE2\x82\xAC", std::string(253, 'a')},           // € split
  };
  for (const Case& c : cases) {
    Alertf("%s", c.text.c_str());
    const std::vector<std::string> args = harness::ReadLines(record);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), c.shown);  // the line after the heading and a blank line
  }
}

TEST_F(Dialogs, WithoutDesktopOrTerminalTheTextGoesToStandardError) {
  const ChildRun run = WithoutTerminal([] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Alertf("Plain %s", "alert");
    return AskYesNof("Question?") == 0 ? 0 : 1;
  });
  EXPECT_EQ(run.status, 0) << "a question nobody can answer counts as Cancel";
  EXPECT_EQ(run.text, "Error: Plain alert\nError: Question?\n(no dialog or terminal to answer on: Cancel)\n");
}

TEST_F(Dialogs, UnreachableDisplayFallsBackInsteadOfLosingTheAlert) {
  const std::string record = StandIn("zenity", 1);  // what zenity says without a display
  const harness::FakeX11Display gone(false);
  const std::string unreachable = gone.display();
  const ChildRun run = WithoutTerminal([&unreachable] {
    setenv("DISPLAY", unreachable.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    Alertf("Still %s", "seen");
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text, "Error: Still seen\n");
  EXPECT_FALSE(harness::Exists(record));
}

// Zombie children of this process, from /proc.
int ZombieChildren() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = harness::ReadFile(entry.path().string() + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    char state = stat[close + 2];
    const int ppid = std::atoi(stat.c_str() + close + 4);
    if (ppid == getpid() && state == 'Z') ++count;
  }
  return count;
}

TEST_F(Dialogs, WebAddressesGoToXdgOpenWithoutWaitingOrZombies) {
  const std::string record = StandIn("xdg-open", 0);
  LaunchWebBrowserf("http://example.invalid/uninstallpoll.html?From=%s&Build=%i", "game", 12);
  ASSERT_TRUE(harness::WaitForFile(record, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(harness::ReadLines(record),
            (std::vector<std::string>{"http://example.invalid/uninstallpoll.html?From=game&Build=12"}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ZombieChildren() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(Dialogs, AddressesThatAreNotPlainAsciiOpenNothing) {
  const std::string record = StandIn("xdg-open", 0);
  for (const char* address : {"http://example.invalid/caf\xC3\xA9", "http://a b", "", "-x", "http://a\tb"}) {
    LaunchWebBrowserf("%s", address);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(harness::Exists(record));
}

}  // namespace
