// The next start's symbolising, on the crash-test engine as built (with its
// debug information), stripped, stripped with a separate debug file found by
// build-id, and replaced by another build since the crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "ElfTools.h"
#include "crash/Symbolizer.h"
#include "support/ChildRun.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

using crashtest::BuildId;
using crashtest::Output;

namespace {

uint64_t SymbolStart(const std::string& file, const std::string& name) {
  std::istringstream lines(Output({"nm", "-C", "--defined-only", file}));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(name) != std::string::npos) return std::stoull(line.substr(0, line.find(' ')), nullptr, 16);
  }
  return 0;
}

class Symbolising : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = GAMESHELL_CRASH_ENGINE_PATH;
    buildId_ = BuildId(built_);
    ASSERT_EQ(buildId_.size(), 40u);
    stripped_ = temp_.File("stripped.dylib");
    fs::copy_file(built_, stripped_);
    Output({"strip", "--strip-all", stripped_});
    debugRoot_ = temp_.File("debug");
    nullWrite_ = SymbolStart(built_, "CrashEngineNullWrite");
    zplRun_ = SymbolStart(built_, "zplRun");
    ASSERT_NE(nullWrite_, 0u);
    ASSERT_NE(zplRun_, 0u);
  }

  void AddDebugFile() {
    const std::string folder = debugRoot_ + "/.build-id/" + buildId_.substr(0, 2);
    fs::create_directories(folder);
    Output({"objcopy", "--only-keep-debug", built_, folder + "/" + buildId_.substr(2) + ".debug"});
  }

  testsupport::ScratchFolder temp_;
  std::string built_, stripped_, buildId_, debugRoot_;
  uint64_t nullWrite_ = 0, zplRun_ = 0;
};

TEST_F(Symbolising, NamesFunctionAndLineFromTheFileOrItsDebugFile) {
  AddDebugFile();
  for (const std::string& file : {built_, stripped_}) {
    Symbolizer symbolizer(debugRoot_);
    const std::string where = symbolizer.Describe(file, buildId_, nullWrite_, false);
    EXPECT_NE(where.find("in (anonymous namespace)::CrashEngineNullWrite()"), std::string::npos) << where;
    EXPECT_NE(where.find("CrashEngine.cpp:"), std::string::npos) << where;
    // A return address is looked up inside the call before it.
    EXPECT_EQ(symbolizer.Describe(file, buildId_, nullWrite_ + 1, true), where);
  }
}

TEST_F(Symbolising, AStrippedFileAloneNamesOnlyWhatItExports) {
  Symbolizer symbolizer(debugRoot_);
  EXPECT_EQ(symbolizer.Describe(stripped_, buildId_, nullWrite_, false), "");
  EXPECT_EQ(symbolizer.Describe(stripped_, buildId_, zplRun_, false), "in zplRun");
}

TEST_F(Symbolising, OnlyFilesOfTheBuildThatCrashedAnswer) {
  AddDebugFile();
  // The game was updated since: the file there now is another build.
  Symbolizer symbolizer(debugRoot_);
  EXPECT_EQ(symbolizer.Describe(built_, std::string(40, 'a'), nullWrite_, false), "");
  // The module is gone, but the debug file of its build is there.
  EXPECT_NE(
      symbolizer.Describe(temp_.File("gone.dylib"), buildId_, nullWrite_, false).find("CrashEngineNullWrite"),
      std::string::npos);
}

}  // namespace
