/*
 * Exercises the command-line helpers. SaveCommandLine saves a quoted program name and each kept
 * argument followed by a space, leaving out install options and cutting the result to its buffer.
 * The others are the bar-separated CommandLine message and the checks for a desktop launch, silent
 * mode and uninstall. Args builds a null-terminated argv from owned strings, and Saved checks that
 * nothing is written past the buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/CommandLine.h"

namespace {

// The char pointers point into values_, which is never resized after construction, so they stay
// valid for the object's life.
struct Args {
  explicit Args(std::vector<std::string> values) : values_(std::move(values)) {
    for (auto& v : values_) pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(values_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> values_;
  std::vector<char*> pointers_;
};

// Eight '#' guard bytes follow the size SaveCommandLine is given; any of them changed means it
// wrote past its buffer.
std::string Saved(std::vector<std::string> values, size_t size = 4096) {
  Args args(std::move(values));
  std::vector<char> out(size + 8, '#');
  SaveCommandLine(args.argc(), args.argv(), out.data(), size);
  for (size_t k = size; k < out.size(); ++k) EXPECT_EQ(out[k], '#') << "written past the buffer at " << k;
  return out.data();
}

// Install options match in any letter case. -installdeck, -installenvironment and -installtutorial
// also drop the argument after them unless they are last. -installer is kept, so only whole words
// match.
TEST(SavedCommandLine, KeepsEverythingButTheInstallOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"/a/Game"}, "\"/a/Game\" "},
      {{"/a/Game", "-foo", "bar", "-install"}, "\"/a/Game\" -foo bar "},
      {{"G", "-INSTALL", "-Installcd", "-SAFEMODE", "x"}, "\"G\" x "},
      {{"G", "-installdeck", "deck", "-InstallEnvironment", "e", "-installtutorial", "t", "y"}, "\"G\" y "},
      {{"G", "a", "-InstallDeck"}, "\"G\" a "},
      {{"G", "-InstallDeck", "-install", "z"}, "\"G\" z "},
      {{"G", "-installer", "install", "-safe"}, "\"G\" -installer install -safe "},
      {{"G", "-MakeGob", "-Uninstall", ""}, "\"G\" -MakeGob -Uninstall  "},
  };
  for (const Case& c : cases) EXPECT_EQ(Saved(c.args), c.expected);
}

// With size 8 the result holds 7 characters and the terminator. The 5000-letter program name fills
// the 4096 bytes with its quote, 4094 letters and the terminator.
TEST(SavedCommandLine, IsCutAtItsBufferSize) {
  EXPECT_EQ(Saved({"G", "abcdef"}, 8), "\"G\" abc");
  EXPECT_EQ(Saved({"G", "abcdef"}, 1), "");
  EXPECT_EQ(Saved({std::string(5000, 'g'), "x"}), "\"" + std::string(4094, 'g'));
}

TEST(CommandLineMessage, ListsEveryArgumentEachFollowedByABar) {
  Args args({"/a/Game", "-a", "b"});
  char out[64];
  ComposeCommandLineMessage(args.argc(), args.argv(), out, sizeof out);
  EXPECT_STREQ(out, "CommandLine|/a/Game|-a|b|");
  ComposeCommandLineMessage(args.argc(), args.argv(), out, 16);
  EXPECT_STREQ(out, "CommandLine|/a/");
}

// Options after argv[0] are exact and case-sensitive, except that a desktop launch is a first
// argument beginning with -psn.
TEST(CommandLineOptions, MatchExactlyWhereTheyMustAndByPrefixForDesktopLaunch) {
  struct Case {
    std::vector<std::string> args;
    bool finder, noGui, uninstall;
  } cases[] = {
      {{"G"}, false, false, false},
      {{"G", "-psn_0_1234"}, true, false, false},
      {{"G", "-psn"}, true, false, false},
      {{"G", "-ps"}, false, false, false},
      {{"G", "x", "-psn_0_1"}, false, false, false},
      {{"G", "-MakeGob"}, false, true, false},
      {{"G", "-MakePatchGob"}, false, true, false},
      {{"G", "-makegob", "-MAKEPATCHGOB"}, false, false, false},
      {{"-MakeGob"}, false, false, false},  // argv[0] is never an option
      {{"G", "-Uninstall"}, false, false, true},
      {{"G", "-uninstall"}, false, false, false},
  };
  for (Case& c : cases) {
    Args args(c.args);
    EXPECT_EQ(IsFinderLaunch(args.argc(), args.argv()), c.finder) << c.args.back();
    EXPECT_EQ(WantsNoNativeGui(args.argc(), args.argv()), c.noGui) << c.args.back();
    EXPECT_EQ(WantsUninstall(args.argc(), args.argv()), c.uninstall) << c.args.back();
  }
}

}  // namespace
