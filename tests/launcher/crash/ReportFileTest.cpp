/*
 * Checks that ParseCrashReport reads frames and modules out of report text and that
 * FormatCrashReport gives back exactly the text it read. The cases cover paths with blanks,
 * symbols and flags added later surviving another round, malformed lines kept only as text, and a
 * report cut off mid-line.
 */
#include <gtest/gtest.h>

#include <string>

#include "crash/ReportFile.h"

namespace {

// Per the tests, frame #0 is not a return address and #1 is; #2 has no module ("?"); the Game
// module has a build-id, while the dylib's "-" reads as empty.
const char kReport[] =
    "Crash report\n"
    "Program: /games/My Game.app/Contents/MacOS/Game\n"
    "Signal: SIGSEGV (11), SEGV_MAPERR: address not mapped (code 1)\n"
    "Frames (the first is where it stopped, the others return addresses found on its stack):\n"
    "#0 0x00007f0000002470 +0x2470 /games/My Game.app/Contents/Resources/corvanec.dylib\n"
    "#1 0x00007f00000027a7 +0x27a7 /games/My Game.app/Contents/Resources/corvanec.dylib\n"
    "#2 0x0000000000001234 ?\n"
    "#3 0x0000563148b6bcf7 +0xccf7 /games/My Game.app/Contents/MacOS/Game\n"
    "Modules (load address, build-id, path):\n"
    "0x0000563148b5f000 b2be13c71b5a58da /games/My Game.app/Contents/MacOS/Game\n"
    "0x00007f0000000000 - /games/My Game.app/Contents/Resources/corvanec.dylib\n"
    "End of report\n";

TEST(ReportFile, ReadsFramesAndModulesWithPathsThatHoldBlanks) {
  const CrashReport report = ParseCrashReport(kReport);
  ASSERT_EQ(report.frames.size(), 4u);
  EXPECT_TRUE(report.frames[0].inModule);
  EXPECT_FALSE(report.frames[0].returnAddress);
  // The offset comes from the +0x field, not the absolute address: 0x2470 out of
  // 0x00007f0000002470.
  EXPECT_EQ(report.frames[0].offset, 0x2470u);
  EXPECT_EQ(report.frames[0].module, "/games/My Game.app/Contents/Resources/corvanec.dylib");
  EXPECT_TRUE(report.frames[1].returnAddress);
  EXPECT_FALSE(report.frames[2].inModule);
  EXPECT_EQ(report.frames[3].offset, 0xccf7u);
  ASSERT_EQ(report.modules.size(), 2u);
  EXPECT_EQ(report.modules[0].buildId, "b2be13c71b5a58da");
  EXPECT_EQ(report.modules[0].path, "/games/My Game.app/Contents/MacOS/Game");
  EXPECT_EQ(report.modules[1].buildId, "");
  EXPECT_FALSE(report.told);
  EXPECT_FALSE(report.symbolised);
  // Formatting the untouched parse must reproduce the input byte for byte.
  EXPECT_EQ(FormatCrashReport(report), kReport);
}

TEST(ReportFile, WhatALaterStartAddedSurvivesAnotherRound) {
  CrashReport report = ParseCrashReport(kReport);
  report.frames[0].symbol = "in CrashEngineNullWrite() at /src/CrashEngine.cpp:68";
  report.frames[3].symbol = "in Run(int, char**, int)";
  report.told = true;
  report.symbolised = true;
  const std::string once = FormatCrashReport(report);
  // A symbol is written on its own indented line under its frame, before the next frame begins.
  EXPECT_NE(once.find("+0x2470 /games/My Game.app/Contents/Resources/corvanec.dylib\n"
                      "    in CrashEngineNullWrite() at /src/CrashEngine.cpp:68\n#1 "),
            std::string::npos)
      << once;

  // Parsing the formatted text again must restore the flags and symbols, and formatting that must
  // give the same text.
  const CrashReport again = ParseCrashReport(once);
  EXPECT_TRUE(again.told);
  EXPECT_TRUE(again.symbolised);
  ASSERT_EQ(again.frames.size(), 4u);
  EXPECT_EQ(again.frames[0].symbol, report.frames[0].symbol);
  EXPECT_EQ(again.frames[1].symbol, "");
  EXPECT_EQ(again.frames[3].symbol, report.frames[3].symbol);
  EXPECT_EQ(FormatCrashReport(again), once);
}

TEST(ReportFile, MalformedLinesAreKeptAsTextButNeverTakenForFrames) {
  const char* cases[] = {
      "#0 0x12 +0x ?\n",                      // offset without digits
      "#0 0x00000000000000001 +0x10 /lib\n",  // 17 digits
      "#0 0x10 +0x10\n",                      // no path
      "#x 0x10 +0x10 /lib\n",                 // no number
      "#12345 0x10 +0x10 /lib\n",             // frame number out of reach
      "#0 0X10 +0x10 /lib\n",                 // upper-case prefix
      "#0 0x10 +0x10g /lib\n",                // trailing garbage in the offset
  };
  for (const char* line : cases) {
    // The module lines are bad too, a non-hex build-id and a line without a path, so neither list
    // may gain an entry.
    const std::string text = std::string("Frames (cut)\n") + line + "Modules (x)\n0x10 XYZ /lib\n0x10 ab\n";
    const CrashReport report = ParseCrashReport(text);
    EXPECT_TRUE(report.frames.empty()) << line;
    EXPECT_TRUE(report.modules.empty()) << line;
    EXPECT_EQ(FormatCrashReport(report), text) << line;
  }
}

TEST(ReportFile, AReportCutShortByTheDyingProcessStillReadsWhatIsThere) {
  // Cuts ten characters after the start of "#2 ", inside frame #2's address, so only frames #0 and
  // #1 are whole.
  const std::string cut = std::string(kReport).substr(0, std::string(kReport).find("#2 ") + 10);
  const CrashReport report = ParseCrashReport(cut);
  EXPECT_EQ(report.frames.size(), 2u);
  EXPECT_TRUE(report.modules.empty());
  // The formatter ends the unfinished last line with a newline.
  EXPECT_EQ(FormatCrashReport(report), cut + "\n");
}

}  // namespace
