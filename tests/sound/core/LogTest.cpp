/*
 * Tests the process-wide log: cvOpenLog writes the path and an opening stamp, cvLogf returns the
 * bytes written or -1 while no log is open, and cvCloseLog appends one closing stamp. Concurrent
 * cvLogf calls must keep each line whole. Each test gets its own scratch folder, and TearDown
 * closes whatever log is left open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sonomix/cvLog.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"

namespace {

using testsupport::ReadFile;

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

class LogTest : public ::testing::Test {
 protected:
  // Closing here keeps a failed assertion from leaving the shared log open for the next test.
  void TearDown() override { cvCloseLog(); }
  std::string Path(const char* name) const { return dir_.File(name); }
  testsupport::ScratchFolder dir_{"cvlog"};
};

TEST_F(LogTest, FileLayoutIsPathOpeningLineCallerTextClosingLine) {
  std::string path = Path("log.txt");
  ASSERT_NE(cvOpenLog(path.c_str()), 0);
  // The return value is the formatted length: "value 42\n" is 9 bytes and "no newline" is 10.
  EXPECT_EQ(cvLogf("value %d\n", 42), 9);
  EXPECT_EQ(cvLogf("%s", "no newline"), 10);
  cvCloseLog();

  const std::string text = ReadFile(path);
  const std::string day = "(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)";
  const std::string month =
      "(January|February|March|April|May|June|July|August|September|October|November|December)";
  // A stamp is a weekday, a full month name, a two-digit day, a four-digit year and a 12-hour
  // clock with AM or PM.
  const std::string stamp = day + " " + month + R"( \d\d, \d{4}, (0[1-9]|1[0-2]):[0-5]\d:[0-6]\d (AM|PM))";
  // Regex metacharacters in the path are escaped first. The expected file is the path, the opening
  // stamp, two blank lines, the caller's text as written, a blank line, then the closing stamp.
  std::regex layout(std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)") +
                    "\nlog opened " + stamp + "\n\n\nvalue 42\nno newline\n\nlog CLOSED " + stamp + "\n");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
}

TEST_F(LogTest, ClosedLogWritesNothingAndCreatesNoFile) {
  EXPECT_EQ(cvLogf("before open\n"), -1);
  EXPECT_EQ(cvFlushLog(), 0);
  cvCloseLog();  // nothing open: no effect

  std::string path = Path("a.txt");
  ASSERT_NE(cvOpenLog(path.c_str()), 0);
  cvCloseLog();
  EXPECT_EQ(cvLogf("after close\n"), -1);
  EXPECT_EQ(ReadFile(path).find("after close"), std::string::npos);
}

TEST_F(LogTest, SecondOpenKeepsFirstFile) {
  std::string first = Path("first.txt"), second = Path("second.txt");
  ASSERT_NE(cvOpenLog(first.c_str()), 0);
  // A second open while a log is open still reports success, but writing stays on the first file
  // and the second is never created.
  EXPECT_NE(cvOpenLog(second.c_str()), 0);
  cvLogf("line\n");
  cvCloseLog();
  EXPECT_FALSE(Exists(second));
  EXPECT_NE(ReadFile(first).find("line\n"), std::string::npos);
}

TEST_F(LogTest, FailedOpenLeavesLogClosedAndNextOpenWorks) {
  std::string bad = Path("missing-folder/log.txt");
  // The folder does not exist, so the open fails, returns 0 and leaves the log closed.
  EXPECT_EQ(cvOpenLog(bad.c_str()), 0);
  EXPECT_EQ(cvLogf("lost\n"), -1);
  std::string good = Path("good.txt");
  EXPECT_NE(cvOpenLog(good.c_str()), 0);
  EXPECT_GT(cvLogf("kept\n"), 0);
}

TEST_F(LogTest, CloseTwiceWritesOneClosingLineAndReopenEmptiesFile) {
  std::string path = Path("log.txt");
  ASSERT_NE(cvOpenLog(path.c_str()), 0);
  cvLogf("first run\n");
  cvCloseLog();
  cvCloseLog();
  std::string text = ReadFile(path);
  // find and rfind agree only when the closing line appears exactly once.
  EXPECT_EQ(text.find("log CLOSED"), text.rfind("log CLOSED"));

  ASSERT_NE(cvOpenLog(path.c_str()), 0);
  cvCloseLog();
  // Opening the same path again truncates it, so the first run's text is gone.
  EXPECT_EQ(ReadFile(path).find("first run"), std::string::npos);
}

TEST_F(LogTest, LinesFromTwoThreadsNeverInterleave) {
  std::string path = Path("threads.txt");
  ASSERT_NE(cvOpenLog(path.c_str()), 0);
  const std::string a(200, 'a'), b(200, 'b');
  auto writer = [](const std::string& s) {
    for (int i = 0; i < 2000; ++i) cvLogf("%s\n", s.c_str());
  };
  std::thread t1(writer, a), t2(writer, b);
  t1.join();
  t2.join();
  cvCloseLog();

  std::istringstream in(ReadFile(path));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    // Any line starting with a or b that is not a whole 200-character run means two writes were
    // mixed; 2 threads × 2000 lines give 4000.
    if (line == a || line == b)
      ++lines;
    else if (!line.empty() && (line[0] == 'a' || line[0] == 'b'))
      ADD_FAILURE() << "torn line: " << line.substr(0, 40);
  }
  EXPECT_EQ(lines, 4000);
}

}  // namespace
