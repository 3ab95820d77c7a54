/*
 * Checks how the launcher names its log file and how the log opens, flushes, appends and closes.
 * MakeLogFileName is tested as a pure function. The rest runs through InitLog, Logf, Logf_flush
 * and CloseLog, which build the path from the globals g_UserPath and g_AppFilename. The fixture
 * points these at a temporary folder, so every log lands in <temp>/Game.txt. SplitLog uses the
 * header and footer patterns to cut a file into what came before the opening line, the logged body
 * and what follows the closing line.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>

#include "LauncherHarness.h"
#include "launcher/HostServices.h"
#include "log/LogFileName.h"

namespace {

// Per these cases, only a final extension of exactly three letters is dropped: ".bin" goes, while
// ".gz" and ".data" stay. A dot at the very start of the whole path is not treated as an
// extension.
TEST(LogFileName, DropsAThreeLetterExtensionAndAddsTxt) {
  struct Case {
    const char* folder;
    const char* exe;
    const char* expected;
  } cases[] = {
      {"/d/", "Game", "/d/Game.txt"},
      {"/d/", "Game.bin", "/d/Game.txt"},
      {"/d/", "Go", "/d/Go.txt"},
      {"", "Game", "Game.txt"},
      {"/d/", ".abc", "/d/.txt"},
      {"", ".abc", ".abc.txt"},
      {"/d/", "a.tar.gz", "/d/a.tar.gz.txt"},
      {"/d/", "Game.data", "/d/Game.data.txt"},
  };
  for (const Case& c : cases) {
    char out[256];
    MakeLogFileName(c.folder, c.exe, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.folder << c.exe;
  }
}

// Folder plus name is 400 characters and out holds 256. The name is cut at 251 so ".txt" still
// fits: 251 + 4 = 255, plus the terminator. Filling the buffer with '#' first makes strlen prove
// that a terminator was written.
TEST(LogFileName, TooLongANameIsCutBeforeTxt) {
  const std::string folder(200, 'f');
  const std::string exe(200, 'e');
  char out[256];
  std::memset(out, '#', sizeof out);
  MakeLogFileName(folder.c_str(), exe.c_str(), out, sizeof out);
  EXPECT_EQ(std::strlen(out), 255u);
  EXPECT_EQ(std::string(out), (folder + exe).substr(0, 251) + ".txt");
}

class LauncherLog : public ::testing::Test {
 protected:
  // CloseLog first, because the log state is global and an earlier test may have left it open. The
  // folder needs its trailing slash because the cases above show the folder and name joined with
  // no separator.
  void SetUp() override {
    CloseLog();
    std::snprintf(g_UserPath, sizeof g_UserPath, "%s/", temp_.path().c_str());
    std::snprintf(g_AppFilename, sizeof g_AppFilename, "Game");
    path_ = temp_.path() + "/Game.txt";
  }
  void TearDown() override {
    // Clears the globals so a later test cannot log into this folder after TempDir removes it.
    CloseLog();
    g_UserPath[0] = '\0';
    g_AppFilename[0] = '\0';
  }
  harness::TempDir temp_;
  std::string path_;
};

// Matches a header such as a weekday and month name, a two-digit day, a four-digit year and a
// 12-hour time with AM or PM, followed by one blank line.
const std::regex kOpened(
    "EXE LOG opened [A-Z][a-z]+day [A-Z][a-z]+ [0-3][0-9], [0-9]{4}, [01][0-9]:[0-5][0-9]:[0-5][0-9] "
    "[AP]M\n\n");
const std::regex kClosed(
    "EXE LOG closed [A-Z][a-z]+day [A-Z][a-z]+ [0-3][0-9], [0-9]{4}, [01][0-9]:[0-5][0-9]:[0-5][0-9] "
    "[AP]M\n\n");

// Splits a log into its header, body and closing line.
struct Parts {
  std::string before, body, after;
};
// Returns false when there is no opening line. Without a closing line, the body is everything
// after the header and parts->after is not assigned.
bool SplitLog(const std::string& text, Parts* parts) {
  std::smatch open, close;
  if (!std::regex_search(text, open, kOpened)) return false;
  parts->before = open.prefix();
  std::string rest = open.suffix();
  if (std::regex_search(rest, close, kClosed)) {
    parts->body = close.prefix();
    parts->after = close.suffix();
  } else {
    parts->body = rest;
  }
  return true;
}

TEST_F(LauncherLog, FirstPassTruncatesAndEveryLineIsOnDiskAtOnce) {
  harness::WriteFile(path_, "old contents\n");
  InitLog(0);
  EXPECT_EQ(Logf("[main] %s %d\n", "line", 7), 14);
  // Flushed: readable before the log is closed.
  Parts parts;
  // Reading before CloseLog shows each line is already on disk. An empty prefix shows InitLog(0)
  // truncated the old contents.
  ASSERT_TRUE(SplitLog(harness::ReadFile(path_), &parts));
  EXPECT_EQ(parts.before, "");
  EXPECT_EQ(parts.body, "[main] line 7\n");
  CloseLog();
  ASSERT_TRUE(SplitLog(harness::ReadFile(path_), &parts));
  EXPECT_EQ(parts.body, "[main] line 7\n");
  EXPECT_EQ(parts.after, "");
}

// A nonzero InitLog argument appends. The pattern requires the first closing line's "\n\n"
// followed by four more newlines before the second header.
TEST_F(LauncherLog, LaterPassesAppendAfterASeparator) {
  InitLog(0);
  Logf("one\n");
  CloseLog();
  InitLog(3);
  Logf("two\n");
  CloseLog();
  const std::string text = harness::ReadFile(path_);
  const std::regex whole(
      "EXE LOG opened [^\n]+\n\none\nEXE LOG closed [^\n]+\n\n\n\n\n\nEXE LOG opened [^\n]+\n\ntwo\nEXE LOG "
      "closed [^\n]+\n\n");
  EXPECT_TRUE(std::regex_match(text, whole)) << text;
}

TEST_F(LauncherLog, WritingToAClosedLogOpensItFromTheStart) {
  harness::WriteFile(path_, "old contents\n");
  // Logf with no InitLog opens the log itself and, like a first pass, truncates it.
  EXPECT_GT(Logf("lazy\n"), 0);
  Parts parts;
  ASSERT_TRUE(SplitLog(harness::ReadFile(path_), &parts));
  EXPECT_EQ(parts.before, "");
  EXPECT_EQ(parts.body, "lazy\n");
}

TEST_F(LauncherLog, FirstPassDoesNotWipeALogAnotherCopyHolds) {
  harness::WriteFile(path_, "running copy\n");
  // flock locks belong to the open file description, so a second descriptor in this same process
  // stands in for another running copy.
  const int other = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  InitLog(0);
  Logf("second copy\n");
  CloseLog();
  close(other);
  const std::string text = harness::ReadFile(path_);
  // Under the lock, the old text survives, and the new log follows it after four newlines.
  EXPECT_TRUE(
      std::regex_match(text, std::regex("running copy\n\n\n\n\nEXE LOG opened [^\n]+\n\nsecond copy\nEXE LOG "
                                        "closed [^\n]+\n\n")))
      << text;
}

TEST_F(LauncherLog, ClosingTwiceWritesOneClosingLine) {
  InitLog(0);
  CloseLog();
  // The second CloseLog must find the log already closed and write nothing.
  CloseLog();
  const std::string text = harness::ReadFile(path_);
  EXPECT_EQ(text.find("EXE LOG closed"), text.rfind("EXE LOG closed"));
}

TEST_F(LauncherLog, UnwritableFolderSkipsLoggingAndRetriesLater) {
  std::snprintf(g_UserPath, sizeof g_UserPath, "%s/missing/", temp_.path().c_str());
  // With the folder missing, Logf writes nothing and returns 0. The following flush and close must
  // be harmless, and once the folder is valid again the next Logf opens the log and returns 5.
  EXPECT_EQ(Logf("lost\n"), 0);
  Logf_flush();
  CloseLog();
  std::snprintf(g_UserPath, sizeof g_UserPath, "%s/", temp_.path().c_str());
  EXPECT_EQ(Logf("kept\n"), 5);
}

}  // namespace
