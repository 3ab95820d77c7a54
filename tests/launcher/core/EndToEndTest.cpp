// The real launcher in an assembled bundle, run headless in a temporary HOME
// with the project's test engine.  Log files are compared line by line.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "LauncherHarness.h"

using harness::Only;
using harness::ReadFile;
using harness::ReadLines;
using harness::ReadRecords;
using Lines = std::vector<std::string>;
using harness::Records;

namespace {

// Header and closing lines carry the local time; they become "<opened>" and
// "<closed>" once their form is checked.
Lines Normalized(const Lines& lines) {
  // Weekday names are built from a stem plus "day", and the day and hour take two digits.
  // regex_match needs the whole line, so a stamp with anything after it stays unreplaced and the
  // comparison fails. Being static, the pattern is compiled once.
  static const std::regex stamp(
      "EXE LOG (opened|closed) (Sun|Mon|Tues|Wednes|Thurs|Fri|Satur)day "
      "(January|February|March|April|May|June|July|August|September|October|November|December) "
      "[0-3][0-9], [0-9]{4}, [01][0-9]:[0-5][0-9]:[0-5][0-9] (AM|PM)");
  Lines out;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, stamp))
      out.push_back("<" + m[1].str() + ">");
    else
      out.push_back(line);
  }
  return out;
}

// The lines a normal pass writes after "Corvane Initialized".
Lines PassBody(const std::string& resources, const Lines& args, const Lines& afterCreate, bool runs) {
  // Each argument gets its own line indented by seven spaces under "Command line:". afterCreate
  // lines go between creating the game tree and running, and runs false gives the immediate-exit
  // line a failed create writes.
  Lines body = {"[main] Path: " + resources, "[main] Command line:"};
  for (const std::string& a : args) body.push_back("       " + a);
  body.insert(body.end(), {"[main] DllName: corvanec.dylib", "[main] AppName: Test Game  (Test)",
                           "[main] SdlMainInit", "[main] Creating GameTree"});
  body.insert(body.end(), afterCreate.begin(), afterCreate.end());
  body.push_back(runs ? "[main] Running" : "[main] GameTree requests immediate exit");
  body.insert(body.end(), {"[main] Closing", "[main] SDL_Quit", "[main] Unloading Corvane"});
  return body;
}

Lines Concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The first field of every record is its kind, as zplCreate or zplRun-end.
Lines Kinds(const Records& records) {
  Lines out;
  for (const auto& r : records) out.push_back(r[0]);
  return out;
}

class LauncherEndToEnd : public ::testing::Test {
 protected:
  // Every test builds a fresh bundle under its own temporary HOME, with Game as its executable and
  // the test engine inside.
  void SetUp() override {
    home_ = temp_.path();
    bundle_ = harness::MakeBundle(home_ + "/Apps", "Game", harness::TestEnginePath());
    records_ = home_ + "/records.txt";
  }

  // TESTENGINE_RECORD is always set to this fixture's file, replacing any value the caller passed;
  // env is taken by value, so the caller's map stays as it was.
  harness::RunResult Launch(const Lines& args, std::map<std::string, std::string> env = {}) {
    harness::RunOptions options;
    options.argv = {bundle_.exe};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    env["TESTENGINE_RECORD"] = records_;
    options.env = env;
    options.home = home_;
    return harness::RunLauncher(bundle_.exe, options);
  }

  // The data folder is named from the engine's app name, Test Game, and the log from the
  // executable's name.
  std::string LogPath() const { return harness::DataFolder(home_, "Test Game") + "Game.txt"; }
  Lines Log() const { return Normalized(ReadLines(LogPath())); }
  Records EngineRecords() const { return ReadRecords(records_); }

  harness::TempDir temp_;
  std::string home_;
  harness::Bundle bundle_;
  std::string records_;
};

void ExpectCleanExit(const harness::RunResult& r) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
}

TEST_F(LauncherEndToEnd, OnePassLogsEveryStepInOrder) {
  // The saved command line drops -install, while argc stays 4 and the engine's argv keeps it.
  const auto r = Launch({"-foo", "bar", "-install"});
  ExpectCleanExit(r);
  const Lines expected =
      Concat({{"<opened>", "", "[main] Corvane Initialized: Test Game"},
              PassBody(bundle_.resources, {bundle_.exe, "-foo", "bar", "-install"}, {}, true),
              {"[main] Exiting", "<closed>", ""}});
  EXPECT_EQ(Log(), expected);

  const Records records = EngineRecords();
  EXPECT_EQ(Kinds(records), (Lines{"zplGetAppName", "zplCreate", "zplRun", "zplRun-end", "zplClose"}));
  // Before the data folder is searched: paths set, Resources current, no user path.
  const auto& name = records[0];
  EXPECT_EQ(name[2], bundle_.resources);
  EXPECT_EQ(name[3], bundle_.exe);
  EXPECT_EQ(name[4], "Game");
  EXPECT_EQ(name[5], bundle_.resources);
  EXPECT_EQ(name[6], "corvanec.dylib");
  EXPECT_EQ(name[7], "");
  EXPECT_EQ(name[8], "0");
  // At create: argc and argv untouched, data folder ready, command line saved, SDL up.
  const auto& create = records[1];
  EXPECT_EQ(create[2], "4");
  EXPECT_EQ(create[3], bundle_.exe + "|-foo|bar|-install");
  EXPECT_EQ(create[4], harness::DataFolder(home_, "Test Game"));
  EXPECT_EQ(create[5], "\"" + bundle_.exe + "\" -foo bar ");
  EXPECT_EQ(create[6], "1");
  EXPECT_EQ(r.err, "");
}

TEST_F(LauncherEndToEnd, RestartPassesAppendToTheLogAndStopAtTen) {
  // TESTENGINE_CLOSE of 1 asks for a restart after every pass, so only the launcher's limit of ten
  // passes ends the run.
  const auto r = Launch({}, {{"TESTENGINE_CLOSE", "1"}});
  ExpectCleanExit(r);
  const Records records = EngineRecords();
  ASSERT_EQ(Only(records, "zplCreate").size(), 10u);
  // Every pass after the first sees the data folder of the first, unchanged.
  for (const auto& name : Only(records, "zplGetAppName")) {
    // The first pass's record, numbered 0, is skipped because its user path is still empty then.
    if (name[1] != "0") {
      EXPECT_EQ(name[7], harness::DataFolder(home_, "Test Game"));
    }
  }

  Lines expected;
  for (int pass = 0; pass < 10; ++pass) {
    // Four empty lines come before each later pass's opening line. With the empty line that ends
    // the previous pass, they make the five line breaks the next test searches for.
    if (pass > 0) expected.insert(expected.end(), {"", "", "", ""});
    expected =
        Concat({expected,
                {"<opened>", "", "[main] Corvane Initialized: Test Game"},
                PassBody(bundle_.resources, {bundle_.exe}, {}, true),
                {"[main] restart requested", "       " + bundle_.exe, "[main] Exiting", "<closed>", ""}});
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(LauncherEndToEnd, RestartStopsWhenTheEngineStopsAsking) {
  // The values are the engine's answers at each close, 1, 1 and then 0, giving three passes and
  // two separators between them.
  const auto r = Launch({}, {{"TESTENGINE_CLOSE", "1,1,0"}});
  ExpectCleanExit(r);
  const Records closes = Only(EngineRecords(), "zplClose");
  ASSERT_EQ(closes.size(), 3u);
  EXPECT_EQ(closes[2][2], "0");
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n') > 0, true);
  size_t separators = 0;
  // Each search resumes one byte after the last match, so every separator is counted once.
  for (size_t at = log.find("\n\n\n\n\nEXE LOG opened"); at != std::string::npos;
       at = log.find("\n\n\n\n\nEXE LOG opened", at + 1))
    ++separators;
  EXPECT_EQ(separators, 2u);
}

TEST_F(LauncherEndToEnd, FailedCreateSkipsRunButStillClosesAndMayRestart) {
  // The first create fails, so that pass goes from zplCreate straight to zplClose, which asks for
  // a restart; the second pass creates and runs normally.
  const auto r = Launch({}, {{"TESTENGINE_CREATE", "1,0"}, {"TESTENGINE_CLOSE", "1,0"}});
  ExpectCleanExit(r);
  EXPECT_EQ(Kinds(EngineRecords()), (Lines{"zplGetAppName", "zplCreate", "zplClose", "zplGetAppName",
                                           "zplCreate", "zplRun", "zplRun-end", "zplClose"}));
  const Lines log = Log();
  // Fourteen lines: three opening lines plus an eleven-line body for one argument (two, the
  // argument line, four, the immediate-exit line, three).
  const Lines firstPass(log.begin(), log.begin() + 14);
  EXPECT_EQ(firstPass, Concat({{"<opened>", "", "[main] Corvane Initialized: Test Game"},
                               PassBody(bundle_.resources, {bundle_.exe}, {}, false)}));
}

// With no engine, the alert goes to standard error, starting with the load error and followed by a
// second error line. No data folder and no log in Resources is made.
TEST_F(LauncherEndToEnd, MissingEngineIsReportedOnStandardErrorWithoutALog) {
  harness::Bundle bare = harness::MakeBundle(home_ + "/Bare", "Game", "");
  harness::RunOptions options;
  options.argv = {bare.exe};
  options.home = home_;
  const auto r = harness::RunLauncher(bare.exe, options);
  ExpectCleanExit(r);
  EXPECT_EQ(r.err.rfind("Error: ERROR\n\nCan't load corvanec.dylib!\nError: ", 0), 0u) << r.err;
  EXPECT_FALSE(harness::Exists(harness::DataFolder(home_, "Test Game")));
  EXPECT_FALSE(harness::Exists(bare.resources + "/Game.txt"));
}

// The refusal is logged in Resources, holding only the failed lookup, and the engine writes no
// record at all.
TEST_F(LauncherEndToEnd, EngineWithoutSendIpcIsRefusedAndLogsInResources) {
  harness::Bundle partial =
      harness::MakeBundle(home_ + "/Partial", "Game", harness::TestEngineWithoutSendIpcPath());
  harness::RunOptions options;
  options.argv = {partial.exe};
  options.home = home_;
  options.env = {{"TESTENGINE_RECORD", records_}};
  const auto r = harness::RunLauncher(partial.exe, options);
  ExpectCleanExit(r);
  EXPECT_EQ(r.err, "Error: ERROR\n\n missing symbols in corvanec.dylib!\n");
  EXPECT_EQ(Normalized(ReadLines(partial.resources + "/Game.txt")),
            (Lines{"<opened>", "", "[InitCorvane] GetDllSymbol FAILED"}));
  EXPECT_TRUE(EngineRecords().empty());
}

// Only the exact spellings -MakeGob and -MakePatchGob silence the missing-engine alert, even after
// another argument; other letter cases still print it.
TEST_F(LauncherEndToEnd, MakeGobSilencesAlertsButOtherSpellingsDoNot) {
  harness::Bundle bare = harness::MakeBundle(home_ + "/Bare", "Game", "");
  struct Case {
    const char* arg;
    bool silent;
  } cases[] = {{"-MakeGob", true}, {"-MakePatchGob", true}, {"-makegob", false}, {"-MAKEGOB", false}};
  for (const Case& c : cases) {
    harness::RunOptions options;
    options.argv = {bare.exe, "x", c.arg};
    options.home = home_;
    const auto r = harness::RunLauncher(bare.exe, options);
    ExpectCleanExit(r);
    EXPECT_EQ(r.err.empty(), c.silent) << c.arg << ": " << r.err;
  }
}

// -installs and -install=1 are kept, so install options match whole arguments only; argc in the
// create record still counts every argument passed.
TEST_F(LauncherEndToEnd, SavedCommandLineLeavesOutInstallOptions) {
  struct Case {
    Lines args;
    std::string kept;  // after the quoted argv[0] and its space
  } cases[] = {
      {{"-foo", "bar", "-install"}, "-foo bar "},
      {{"-INSTALL", "-InstallCD", "-SafeMode", "x"}, "x "},
      {{"-installdeck", "deck", "y"}, "y "},
      {{"-InstallEnvironment", "env", "-INSTALLTUTORIAL", "tut", "-MakeGob"}, "-MakeGob "},
      {{"a", "-InstallDeck"}, "a "},
      {{"-installs", "-install=1"}, "-installs -install=1 "},
  };
  for (const Case& c : cases) {
    std::remove(records_.c_str());
    const auto r = Launch(c.args);
    ExpectCleanExit(r);
    const Records creates = Only(EngineRecords(), "zplCreate");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0][5], "\"" + bundle_.exe + "\" " + c.kept);
    EXPECT_EQ(creates[0][2], std::to_string(c.args.size() + 1));
  }
}

// The 4096-byte saved line holds 4095 characters before its terminator, while the argv record
// keeps the whole argument.
TEST_F(LauncherEndToEnd, HugeArgumentIsCutNotOverrun) {
  const std::string huge(100000, 'x');
  const auto r = Launch({huge});
  ExpectCleanExit(r);
  const Records creates = Only(EngineRecords(), "zplCreate");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0][5].size(), 4095u);
  EXPECT_EQ(creates[0][5], ("\"" + bundle_.exe + "\" " + huge).substr(0, 4095));
  EXPECT_EQ(creates[0][3], bundle_.exe + "|" + huge);
}

TEST_F(LauncherEndToEnd, DesktopLaunchPassesOnlyTheProgramAndOpensDocumentsAfterCreate) {
  // A -psn first argument is dropped, and the documents after it are treated as opened. argc is 1,
  // and only the newer document is held. It appears in the create record and is then sent once
  // through zplSendIPC after create.
  const auto r = Launch({"-psn_0_12345", "/tmp/first doc.txt", "/tmp/second.txt"});
  ExpectCleanExit(r);
  const Records records = EngineRecords();
  EXPECT_EQ(Kinds(records),
            (Lines{"zplGetAppName", "zplCreate", "zplSendIPC", "zplRun", "zplRun-end", "zplClose"}));
  const auto& create = records[1];
  EXPECT_EQ(create[2], "1");
  EXPECT_EQ(create[3], bundle_.exe);
  EXPECT_EQ(create[5], "\"" + bundle_.exe + "\" ");
  // Held until the engine existed; only the newer of two documents is held.
  EXPECT_EQ(create[7], "OpenFile|/tmp/second.txt");
  EXPECT_EQ(records[2][2], "OpenFile|/tmp/second.txt");

  const Lines expected =
      Concat({{"<opened>", "", "[main] Corvane Initialized: Test Game"},
              PassBody(bundle_.resources, {bundle_.exe}, {"[SendIPC] OpenFile|/tmp/second.txt"}, true),
              {"[main] Exiting", "<closed>", ""}});
  EXPECT_EQ(Log(), expected);
}

TEST_F(LauncherEndToEnd, LongDocumentPathIsCutToTheMessageBuffer) {
  // The 400-letter path keeps its first 246 bytes after the OpenFile prefix, matching the 256-byte
  // message buffer.
  const std::string path = "/" + std::string(400, 'p');
  const auto r = Launch({"-psn_0_1", path});
  ExpectCleanExit(r);
  const Records sends = Only(EngineRecords(), "zplSendIPC");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0][2], "OpenFile|" + path.substr(0, 246));
}

TEST_F(LauncherEndToEnd, FailedSdlStartEndsThePassWithoutCreating) {
  // An unknown video driver makes SdlMainInit fail. The alert goes to standard error, the engine
  // is asked only for its name, and the log ends on the failure.
  const auto r = Launch({}, {{"SDL_VIDEODRIVER", "no-such-driver"}});
  ExpectCleanExit(r);
  EXPECT_EQ(r.err.rfind("Error: SDL Init Failed\n\n", 0), 0u) << r.err;
  EXPECT_EQ(Kinds(EngineRecords()), (Lines{"zplGetAppName"}));
  const Lines log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "[main] SdlMainInit FAILED");
}

// A game's window on every pass, whichever video driver SDL ends up with:
// the one named, SDL's own choice without a display (a text-mode driver on
// the classic library, an offscreen one over SDL 2), or the dummy driver the
// launcher picks when there is not even a terminal type.  The second pass
// shows that video stops cleanly and starts again.
TEST_F(LauncherEndToEnd, WindowOpensOnEveryPassWhicheverVideoDriverIsUsed) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* driver;  // null: SDL's own choice, anything but dummy
  } cases[] = {
      {"named", {{"SDL_VIDEODRIVER", "dummy"}}, "dummy"},
      {"no display, a terminal type", {{"SDL_VIDEODRIVER", ""}, {"TERM", "xterm"}}, nullptr},
      {"no display, no terminal type", {{"SDL_VIDEODRIVER", ""}}, "dummy"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(records_.c_str());
    // TESTENGINE_VIDEO makes the engine open a window and record the driver, and CLOSE 1,0 gives
    // two passes, hence two video records.
    c.env["TESTENGINE_VIDEO"] = "1";
    c.env["TESTENGINE_CLOSE"] = "1,0";
    const auto r = Launch({}, c.env);
    ExpectCleanExit(r);
    const Records videos = Only(EngineRecords(), "video");
    ASSERT_EQ(videos.size(), 2u);
    for (const auto& video : videos) {
      // The fourth field says what was opened and the third names the driver.
      EXPECT_EQ(video[3], "window") << video[2];
      if (c.driver != nullptr)
        EXPECT_EQ(video[2], c.driver);
      else
        EXPECT_TRUE(!video[2].empty() && video[2] != "dummy") << video[2];
    }
    const Lines log = Log();
    // Each of these lines is written once per pass, so twice.
    for (const char* line : {"[main] SDL_Quit", "[main] Exiting", "<closed>"})
      EXPECT_EQ(std::count(log.begin(), log.end(), line), 2) << line;
  }
}

// The engine waits for a quit event after writing the ready file. SIGTERM and SIGINT must each
// reach it as that event, ending its run with "quit" and leaving Exiting as the third line from
// the end of the log.
TEST_F(LauncherEndToEnd, TerminationSignalReachesTheEngineAsQuitEvent) {
  const std::string ready = home_ + "/running";
  harness::RunOptions options;
  options.argv = {bundle_.exe};
  options.home = home_;
  options.env = {
      {"TESTENGINE_RECORD", records_}, {"TESTENGINE_RUN", "wait-quit"}, {"TESTENGINE_READY", ready}};
  for (int sig : {SIGTERM, SIGINT}) {
    std::remove(ready.c_str());
    std::remove(records_.c_str());
    const int pid = harness::StartLauncher(bundle_.exe, options, home_ + "/out", home_ + "/err");
    // Waiting for the ready file keeps the signal from arriving before the engine is running.
    ASSERT_TRUE(harness::WaitForFile(ready, 20000));
    kill(pid, sig);
    const auto r = harness::WaitLauncher(pid, 20000, home_ + "/out", home_ + "/err");
    ExpectCleanExit(r);
    const Records ends = Only(EngineRecords(), "zplRun-end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0][2], "quit");
    const Lines log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "[main] Exiting");
  }
}

TEST_F(LauncherEndToEnd, TerminationSignalWithoutEngineEndsTheProcess) {
  // No engine: the alert waits for nobody (standard error), so hold the
  // launcher in a desktop dialog stand-in that never answers instead.
  harness::Bundle bare = harness::MakeBundle(home_ + "/Bare", "Game", "");
  const std::string bin = home_ + "/bin";
  const std::string ready = home_ + "/dialog-open";
  // The script writes the ready file and then sleeps, keeping the launcher inside the alert when
  // the signal comes.
  harness::WriteProgram(bin + "/zenity", "#!/bin/sh\n: > '" + ready + "'\nexec sleep 30\n");
  harness::RunOptions options;
  options.argv = {bare.exe};
  options.home = home_;
  harness::FakeX11Display display;
  options.env = {{"DISPLAY", display.display()}, {"PATH", bin + ":/usr/bin:/bin"}};
  const int pid = harness::StartLauncher(bare.exe, options, home_ + "/out", home_ + "/err");
  ASSERT_TRUE(harness::WaitForFile(ready, 20000));
  kill(pid, SIGTERM);
  const auto r = harness::WaitLauncher(pid, 20000, home_ + "/out", home_ + "/err");
  EXPECT_FALSE(r.timedOut);
  // With no engine to quit, the process ends by the signal itself.
  EXPECT_EQ(r.signal, SIGTERM);
}

TEST_F(LauncherEndToEnd, SecondCopyAppendsToTheRunningCopysLogInsteadOfWipingIt) {
  const std::string ready = home_ + "/running";
  const std::string release = home_ + "/release";
  harness::RunOptions first;
  first.argv = {bundle_.exe};
  first.home = home_;
  // The first copy keeps running until the release file exists, while a second copy with -a b runs
  // against the same log.
  first.env = {{"TESTENGINE_RECORD", records_},
               {"TESTENGINE_RUN", "wait-file:" + release},
               {"TESTENGINE_READY", ready}};
  const int pid = harness::StartLauncher(bundle_.exe, first, home_ + "/out1", home_ + "/err1");
  ASSERT_TRUE(harness::WaitForFile(ready, 20000));

  const auto second = Launch({"-a", "b"});
  ExpectCleanExit(second);
  harness::WriteFile(release, "");
  ExpectCleanExit(harness::WaitLauncher(pid, 20000, home_ + "/out1", home_ + "/err1"));

  // The first copy's lines stay whole; the second copy's block sits among them.
  const Lines log = Log();
  // Only these seven lines are taken out; everything left must be exactly one pass of the first
  // copy.
  const Lines secondBlock = {"", "", "", "", "<opened>", "", "[main] Corvane Initialized: Test Game"};
  const auto at = std::search(log.begin(), log.end(), secondBlock.begin(), secondBlock.end());
  ASSERT_NE(at, log.end()) << ReadFile(LogPath());
  Lines firstCopy(log.begin(), at);
  firstCopy.insert(firstCopy.end(), at + secondBlock.size(), log.end());
  // The first copy's engine never looks at its events: the second copy's
  // command line reaches it when its run ends.
  Lines body = PassBody(bundle_.resources, {bundle_.exe}, {}, true);
  body.insert(std::find(body.begin(), body.end(), "[main] Closing"),
              "[SendIPC] CommandLine|" + bundle_.exe + "|-a|b|");
  EXPECT_EQ(firstCopy, Concat({{"<opened>", "", "[main] Corvane Initialized: Test Game"},
                               body,
                               {"[main] Exiting", "<closed>", ""}}));
}

TEST_F(LauncherEndToEnd, EngineBindsToHostFunctionsAndGlobals) {
  const auto r = Launch({}, {{"TESTENGINE_LOGF", "hello from the engine"}});
  ExpectCleanExit(r);
  const Lines log = Log();
  // The engine's line sits right after Creating GameTree and before Running, so it was logged
  // through the host during create.
  const auto at = std::find(log.begin(), log.end(), "[engine] hello from the engine");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(*(at - 1), "[main] Creating GameTree");
  EXPECT_EQ(*(at + 1), "[main] Running");
}

TEST_F(LauncherEndToEnd, UnterminatedNameFromTheEngineStaysInsideItsBuffer) {
  // 255 letters of long name make a data folder path longer than its
  // buffer: the launcher must end cleanly, whatever it decides about it.
  const auto r = Launch({}, {{"TESTENGINE_LONG_UNTERMINATED", "1"}});
  ExpectCleanExit(r);
}

TEST_F(LauncherEndToEnd, EngineCrashKeepsEveryLineLoggedBeforeIt) {
  // Aborting inside zplRun ends the launcher by SIGABRT, and every line up to Running must already
  // be in the file.
  const auto r = Launch({}, {{"TESTENGINE_ABORT", "zplRun"}});
  EXPECT_EQ(r.signal, SIGABRT);
  Lines log = Log();
  ASSERT_FALSE(log.empty());
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // After them, the crash handler's line that points at its report (the
  // sanitizer builds leave the signal to the sanitizer).
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back().rfind("[crash] The game crashed; crash report written to: ", 0), 0u) << log.back();
  log.pop_back();
#endif
  EXPECT_EQ(log.back(), "[main] Running");
}

TEST_F(LauncherEndToEnd, ExecutableNameDecidesTheLogName) {
  struct Case {
    const char* exe;
    const char* log;
  } cases[] = {{"Game.bin", "Game.txt"}, {"Go", "Go.txt"}, {"Game.data", "Game.data.txt"}};
  for (const Case& c : cases) {
    harness::Bundle b = harness::MakeBundle(home_ + "/" + c.exe, c.exe, harness::TestEnginePath());
    harness::RunOptions options;
    options.argv = {b.exe};
    options.home = home_;
    ExpectCleanExit(harness::RunLauncher(b.exe, options));
    EXPECT_TRUE(harness::Exists(harness::DataFolder(home_, "Test Game") + c.log)) << c.exe;
  }
}

TEST_F(LauncherEndToEnd, StartedWithoutArgumentsFindsItsBundle) {
  harness::RunOptions options;  // argv empty: not even a program name
  options.home = home_;
  options.env = {{"TESTENGINE_RECORD", records_}};
  // Even with argv empty, the launcher finds its own executable, and that path becomes argv[0] for
  // the engine.
  const auto r = harness::RunLauncher(bundle_.exe, options);
  ExpectCleanExit(r);
  const Records creates = Only(EngineRecords(), "zplCreate");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0][3], bundle_.exe);
}

TEST_F(LauncherEndToEnd, FindsItsBundleHoweverItIsStartedAndAgainOnRestart) {
  namespace fs = std::filesystem;
  // Canonical paths are compared because the launcher reports the resolved executable in every
  // case but the linked bundle folder.
  const std::string exe = fs::canonical(bundle_.exe).string();
  const std::string macos = fs::path(exe).parent_path().string();
  const std::string app = fs::path(macos).parent_path().parent_path().string();
  const std::string resources = fs::canonical(bundle_.resources).string();
  const std::string bin = home_ + "/bin";
  fs::create_directories(bin);
  fs::create_symlink(exe, bin + "/marsh");
  const std::string linkedApp = home_ + "/Linked.app";
  fs::create_directory_symlink(app, linkedApp);
  const std::string linkedExe = linkedApp + "/Contents/MacOS/Game";

  // argv[0] is ignored when it names another program, and a link to the executable resolves to the
  // bundle's own path.
  struct Case {
    const char* how;
    std::string program;  // what is executed
    Lines argv;           // as the program receives it
    std::string cwd;
    std::string path;         // PATH, when not the default
    std::string expectedExe;  // argv[0] the engine and the saved command line see
  } cases[] = {
      {"full path", exe, {exe, "doc"}, home_, "", exe},
      {"./Game in MacOS", exe, {"./Game", "doc"}, macos, "", exe},
      {"../MacOS/Game in MacOS", exe, {"../MacOS/Game", "doc"}, macos, "", exe},
      {"relative through the bundle",
       exe,
       {"Game.app/Contents/MacOS/Game", "doc"},
       fs::path(app).parent_path(),
       "",
       exe},
      {"link elsewhere", bin + "/marsh", {bin + "/marsh", "doc"}, home_, "", exe},
      {"relative link", bin + "/marsh", {"./marsh", "doc"}, bin, "", exe},
      {"PATH lookup", "/bin/sh", {"sh", "-c", "exec marsh doc"}, home_, bin + ":/usr/bin:/bin", exe},
      {"argv[0] naming another program", exe, {"/bin/sh", "doc"}, home_, "", exe},
      // A full path through a linked bundle folder already leads to Contents.
      {"full path through a linked bundle", linkedExe, {linkedExe, "doc"}, home_, "", linkedExe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::remove(records_.c_str());
    harness::RunOptions options;
    options.argv = c.argv;
    options.home = home_;
    options.cwd = c.cwd;
    // CLOSE 1,0 gives one restart, so the second pass shows the bundle is found again.
    options.env = {{"TESTENGINE_RECORD", records_}, {"TESTENGINE_CLOSE", "1,0"}};
    if (!c.path.empty()) options.env["PATH"] = c.path;
    const auto r = harness::RunLauncher(c.program, options);
    ExpectCleanExit(r);
    // For .../Game.app/Contents/MacOS/Game this gives .../Game.app/Contents/Resources. Through the
    // linked folder it stays on the link, while name[2] is always the canonical Resources.
    const std::string appPath = fs::path(c.expectedExe).parent_path().parent_path().string() + "/Resources";
    const Records names = Only(EngineRecords(), "zplGetAppName");
    EXPECT_EQ(names.size(), 2u) << r.err;
    for (const auto& name : names) {
      EXPECT_EQ(name[2], resources);
      EXPECT_EQ(name[3], c.expectedExe);
      EXPECT_EQ(name[4], "Game");
      EXPECT_EQ(name[5], appPath);
    }
    for (const auto& create : Only(EngineRecords(), "zplCreate")) {
      EXPECT_EQ(create[3], c.expectedExe + "|doc");
      EXPECT_EQ(create[5], "\"" + c.expectedExe + "\" doc ");
    }
    const Lines log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "       " + c.expectedExe), log.end());
  }
}

TEST_F(LauncherEndToEnd, BareNameIsNotLoadedFromTheStartFolderWhenResourcesIsMissing) {
  // An executable outside any bundle: its Resources folder does not exist,
  // and an engine in the folder it was started from must not be loaded.
  const std::string loose = home_ + "/loose";
  std::filesystem::create_directories(loose + "/bin");
  std::filesystem::create_directories(loose + "/start");
  std::filesystem::copy_file(harness::LauncherPath(), loose + "/bin/Game");
  std::filesystem::copy_file(harness::TestEnginePath(), loose + "/start/corvanec.dylib");
  harness::RunOptions options;
  options.argv = {loose + "/bin/Game"};
  options.home = home_;
  options.cwd = loose + "/start";
  options.env = {{"TESTENGINE_RECORD", records_}};
  const auto r = harness::RunLauncher(options.argv[0], options);
  ExpectCleanExit(r);
  // No record means the engine in the start folder was never loaded, and the missing-engine alert
  // is shown instead.
  EXPECT_TRUE(EngineRecords().empty());
  EXPECT_NE(r.err.find("Can't load corvanec.dylib!"), std::string::npos) << r.err;
}

TEST_F(LauncherEndToEnd, UninstallAsksOnTheTerminalAndOffersTheExitPoll) {
  // A recording stand-in for the web-address handler.
  const std::string bin = home_ + "/bin";
  const std::string opened = home_ + "/opened";
  // The script writes its first argument to the opened file, so the test sees which address was
  // handed on.
  harness::WriteProgram(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened + "'\n");
  harness::RunOptions options;
  options.argv = {bundle_.exe, "-Uninstall"};
  options.home = home_;
  options.env = {{"TESTENGINE_RECORD", records_},
                 {"TESTENGINE_ID", "marsh game"},
                 {"TESTENGINE_BUILD", "77"},
                 {"PATH", bin + ":/usr/bin:/bin"}};
  const std::string sure = "Are you sure you want to remove Test Game from your computer?";
  const std::string poll = "Would you like to take an exit poll";

  // An n or end of input refuses. An answer starting with y or Y removes, and only a yes to the
  // second question opens the poll.
  struct Case {
    std::vector<harness::TerminalAnswer> answers;
    bool uninstalled, polled;
  } cases[] = {
      {{{sure, "n\n"}}, false, false},
      {{{sure, "\x04"}}, false, false},
      {{{sure, "y\n"}, {poll, "n\n"}}, true, false},
      {{{sure, "Y\n"}, {poll, "yes\n"}}, true, true},
  };
  for (const Case& c : cases) {
    std::remove(opened.c_str());
    std::remove(records_.c_str());
    const auto r = harness::RunLauncherOnTerminal(bundle_.exe, options, c.answers);
    ExpectCleanExit(r);
    EXPECT_NE(r.out.find("Test Game Uninstall"), std::string::npos) << r.out;
    Lines expected = {"<opened>", "", "[main] Corvane Initialized: Test Game"};
    // A refusal leaves the log after its first three lines, unclosed; removing writes Uninstalling
    // and closes it.
    if (c.uninstalled) expected.insert(expected.end(), {"[main] Uninstalling", "<closed>", ""});
    EXPECT_EQ(Log(), expected);
    // The engine is never created on this path.
    EXPECT_EQ(Kinds(EngineRecords()), (Lines{"zplGetAppName"}));
    if (c.polled) {
      ASSERT_TRUE(harness::WaitForFile(opened, 10000));
      // The identifier's space is percent-encoded, and the build comes from TESTENGINE_BUILD.
      EXPECT_EQ(ReadFile(opened),
                "http://www.qmworks.example/uninstallpoll.html?From=marsh%20game&Build=77\n");
    } else {
      EXPECT_FALSE(harness::Exists(opened));
    }
  }
}

TEST_F(LauncherEndToEnd, UninstallWithDialogsSuppressedCountsAsNo) {
  // -MakeGob suppresses the question, which then counts as no: nothing on standard error, and the
  // same log as a refusal.
  const auto r = Launch({"-Uninstall", "-MakeGob"});
  ExpectCleanExit(r);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Log(), (Lines{"<opened>", "", "[main] Corvane Initialized: Test Game"}));
}

}  // namespace
