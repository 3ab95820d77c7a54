// Crash reports through the real launcher and an engine that fails in each
// way a game fails.
//
// In the plain build every run has an allocation checker preloaded that ends
// the launcher with status 86 if anything allocates on the alternate signal
// stack, so each case also shows that the handler allocates nothing.
//
// Under ASan and TSan the sanitizer owns the fatal signals and the launcher
// leaves them alone: there the cases check instead that the process still
// ends abnormally, that the sanitizer's own report (UBSan's "runtime error"
// where it sees a null write or a division coming; the C++ library's words
// on the exception) reaches standard error, and that no report file
// half-covers it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ElfTools.h"
#include "LauncherHarness.h"

namespace fs = std::filesystem;

using crashtest::BuildId;
using crashtest::Output;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif

const char kLongName[] = "Crashy Game";

struct Range {
  uint64_t start, size;
};

// Where nm puts the engine's function whose name holds `name`: its body and
// the parts the compiler moved away from it ("[clone .cold]").
std::vector<Range> SymbolRanges(const std::string& file, const std::string& name) {
  std::vector<Range> ranges;
  std::istringstream lines(Output({"nm", "-S", "-C", "--defined-only", file}));
  std::string line;
  while (std::getline(lines, line)) {
    unsigned long long a = 0, s = 0;
    char type = 0;
    char symbol[512] = "";
    if (std::sscanf(line.c_str(), "%llx %llx %c %511[^\n]", &a, &s, &type, symbol) == 4 &&
        std::string(symbol).find(name) != std::string::npos && (type == 't' || type == 'T'))
      ranges.push_back({a, s});
  }
  return ranges;
}

struct Frame {
  int number;
  uint64_t offset;
  std::string module;
  std::string symbol;  // the line a later start added under it
};

std::vector<Frame> Frames(const std::string& report) {
  std::vector<Frame> frames;
  std::istringstream lines(report);
  std::string line;
  const std::regex frameLine("#([0-9]+) 0x[0-9a-f]{16} \\+0x([0-9a-f]+) (.*)");
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_match(line, match, frameLine)) {
      frames.push_back({std::stoi(match[1]), std::stoull(match[2], nullptr, 16), match[3], ""});
    } else if (!frames.empty() && line.rfind("    ", 0) == 0 && frames.back().symbol.empty()) {
      frames.back().symbol = line.substr(4);
    }
  }
  return frames;
}

// The first frame of the engine inside `function` (a return address counts
// for the call before it); null when none is.
const Frame* FrameIn(const std::vector<Frame>& frames, const std::string& engine,
                     const std::vector<Range>& ranges) {
  for (const Frame& f : frames) {
    if (f.module != engine) continue;
    const uint64_t at = f.number == 0 ? f.offset : f.offset - 1;
    for (const Range& r : ranges) {
      if (at >= r.start && at < r.start + r.size) return &f;
    }
  }
  return nullptr;
}

class CrashReports : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_.path();
    bundle_ = harness::MakeBundle(home_ + "/Apps", "Game", GAMESHELL_CRASH_ENGINE_PATH);
    engine_ = bundle_.resources + "/corvanec.dylib";
    data_ = harness::DataFolder(home_, kLongName);
  }

  harness::RunResult Launch(const std::string& fail, std::map<std::string, std::string> env = {}) {
    harness::RunOptions options;
    options.home = home_;
    options.argv = {bundle_.exe};
    options.env = env;
    options.env["CRASHENGINE_FAIL"] = fail;
    options.env["CRASHENGINE_DIR"] = home_;
    if (!kSanitizer) {
      // Beside what the run already preloads (the SDL library probe).
      const char* preloaded = std::getenv("LD_PRELOAD");
      options.env["LD_PRELOAD"] = preloaded != nullptr && *preloaded != '\0'
                                      ? std::string(preloaded) + ":" + GAMESHELL_NO_ALLOC_PATH
                                      : std::string(GAMESHELL_NO_ALLOC_PATH);
    }
    return harness::RunLauncher(bundle_.exe, options);
  }

  std::vector<std::string> Reports() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Game Crash ", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A report an earlier run left: a real crash's, or, where the sanitizer
  // owns the signals, one written here as the handler writes them, with a
  // frame inside CrashEngineNullWrite, so that the next start still has
  // something to tell and to symbolise.
  std::string EarlierReport() {
    if (!kSanitizer) {
      EXPECT_EQ(Launch("null-write").signal, SIGSEGV);
      const std::vector<std::string> reports = Reports();
      return reports.size() == 1 ? data_ + reports[0] : std::string();
    }
    EXPECT_EQ(Launch("").exitStatus, 0);  // makes the data folder
    const std::vector<Range> ranges = SymbolRanges(GAMESHELL_CRASH_ENGINE_PATH, "CrashEngineNullWrite");
    if (ranges.empty()) return std::string();
    char frame[64];
    std::snprintf(frame, sizeof frame, "#0 0x00007f0000%06llx +0x%llx ",
                  static_cast<unsigned long long>(ranges[0].start),
                  static_cast<unsigned long long>(ranges[0].start));
    const std::string path = data_ + "Game Crash 2026-01-02 03-04-05.txt";
    harness::WriteFile(
        path, "Crash report\nProgram: " + bundle_.exe +
                  "\nSignal: SIGSEGV (11), SEGV_MAPERR: address not mapped (code 1)\n"
                  "Frames (the first is where it stopped, the others return addresses found on its "
                  "stack):\n" +
                  frame + engine_ + "\nModules (load address, build-id, path):\n0x00007f0000000000 " +
                  BuildId(engine_) + " " + engine_ + "\nEnd of report\n");
    return path;
  }

  std::string LastLogLine() const {
    const std::vector<std::string> lines = harness::ReadLines(data_ + "Game.txt");
    return lines.empty() ? std::string() : lines.back();
  }

  harness::TempDir temp_;
  std::string home_, engine_, data_;
  harness::Bundle bundle_;
};

struct Case {
  const char* fail;
  int signal;
  const char* function;  // the engine's function the report must point into
  const char* text;      // also in the report
  bool mainThread;
};

const Case kCases[] = {
    {"null-write", SIGSEGV, "CrashEngineNullWrite", "Fault address: 0x0000000000000000", true},
    {"abort", SIGABRT, "CrashEngineAbort", "SI_TKILL", true},
    {"thread", SIGSEGV, "CrashEngineNullWrite", "SEGV_MAPERR", false},
    {"recursion", SIGSEGV, "CrashEngineRecurse", "SEGV_", true},
    // Its stack overflows: only an alternate stack set up when it started
    // lets the handler run.
    {"thread-recursion", SIGSEGV, "CrashEngineRecurse", "SEGV_", false},
    {"divide", SIGFPE, "CrashEngineDivide", "FPE_INTDIV: integer division by zero", true},
    {"at-exit", SIGSEGV, "CrashEngineNullWrite", "SEGV_MAPERR", true},
    {"exception", SIGABRT, "CrashEngineThrow",
     "Exception: std::runtime_error\nMessage: the level file is corrupt", true},
    // SDL's audio thread, inside the mixer's callback with the device lock
    // held; then the engine's thread while the audio thread holds it.
    {"audio-thread", SIGSEGV, "CrashEngineNullWrite", "SEGV_MAPERR", false},
    {"audio-lock", SIGSEGV, "CrashEngineNullWrite", "SEGV_MAPERR", true},
};

TEST_F(CrashReports, EachWayToFailEndsByItsSignalWithAReportThatNamesIt) {
  const std::string buildId = BuildId(GAMESHELL_CRASH_ENGINE_PATH);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fail);
    for (const std::string& name : Reports()) fs::remove(data_ + name);
    const harness::RunResult run = Launch(c.fail);
    ASSERT_FALSE(run.timedOut);

    if (kSanitizer) {
      EXPECT_TRUE(run.signal != 0 || run.exitStatus != 0);
      if (std::string(c.fail) == "exception") {
        EXPECT_NE(run.err.find("std::runtime_error"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("the level file is corrupt"), std::string::npos) << run.err;
      } else if (std::string(c.fail) == "thread-recursion") {
        // ThreadSanitizer gives the threads it starts no alternate stack, so
        // their overflow ends the process by the signal alone.
        EXPECT_TRUE(run.signal == SIGSEGV || run.err.find("Sanitizer") != std::string::npos) << run.err;
      } else if (c.signal != SIGABRT) {
        // The sanitizer's report, or UBSan's where it sees the fault coming.
        EXPECT_TRUE(run.err.find("Sanitizer") != std::string::npos ||
                    run.err.find("runtime error: ") != std::string::npos)
            << run.err;
      }
      EXPECT_TRUE(Reports().empty());
      continue;
    }

    EXPECT_EQ(run.signal, c.signal) << "exit " << run.exitStatus << "\n" << run.err;
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::regex_match(reports[0], std::regex("Game Crash [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                        "[0-9]{2}-[0-9]{2}-[0-9]{2}\\.txt")))
        << reports[0];
    const std::string path = data_ + reports[0];
    const std::string report = harness::ReadFile(path);
    EXPECT_NE(report.find("Program: " + bundle_.exe + "\n"), std::string::npos) << report;
    const std::string signalLine = std::string("Signal: SIG") +
                                   (c.signal == SIGSEGV  ? "SEGV"
                                    : c.signal == SIGFPE ? "FPE"
                                                         : "ABRT") +
                                   " (" + std::to_string(c.signal) + ")";
    EXPECT_NE(report.find(signalLine), std::string::npos) << report;
    EXPECT_NE(report.find(c.text), std::string::npos) << report;
    EXPECT_EQ(report.find("(the main thread)") != std::string::npos, c.mainThread) << report;
    // The engine among the modules, with the build-id of its file.
    EXPECT_NE(report.find(" " + buildId + " " + engine_ + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("End of report\n"), std::string::npos);
    EXPECT_EQ(LastLogLine(), "[crash] The game crashed; crash report written to: " + path);

    // Where nm puts the failing function, the report has a frame.
    const std::vector<Range> ranges = SymbolRanges(GAMESHELL_CRASH_ENGINE_PATH, c.function);
    ASSERT_FALSE(ranges.empty()) << c.function;
    const std::vector<Frame> frames = Frames(report);
    ASSERT_NE(FrameIn(frames, engine_, ranges), nullptr) << report;

    // The next start names it, as eu-addr2line does.
    const harness::RunResult next = Launch("");
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    const std::string symbolised = harness::ReadFile(path);
    const std::vector<Frame> symbolisedFrames = Frames(symbolised);
    const Frame* frame = FrameIn(symbolisedFrames, engine_, ranges);
    ASSERT_NE(frame, nullptr) << symbolised;
    std::ostringstream address;
    address << "0x" << std::hex << (frame->number == 0 ? frame->offset : frame->offset - 1);
    // eu-addr2line: the function's plain name, then file:line:column.
    std::istringstream answer(
        Output({"eu-addr2line", "-f", "-C", "-e", GAMESHELL_CRASH_ENGINE_PATH, address.str()}));
    std::string function, place;
    std::getline(answer, function);
    std::getline(answer, place);
    place = place.substr(0, place.rfind(':'));
    EXPECT_NE(function.find(c.function), std::string::npos) << address.str() << ": " << function;
    EXPECT_NE(frame->symbol.find(function), std::string::npos) << frame->symbol << " vs " << function;
    EXPECT_NE(frame->symbol.find(" at " + place), std::string::npos) << frame->symbol << " vs " << place;
  }
}

TEST_F(CrashReports, TheNextStartTellsThePlayerOnceAndNamesTheFunctions) {
  const std::string path = EarlierReport();
  ASSERT_FALSE(path.empty());

  const harness::RunResult second = Launch("");
  EXPECT_EQ(second.exitStatus, 0);
  const std::string told = "Crashy Game quit unexpectedly the last time it ran.";
  EXPECT_NE(second.err.find(told), std::string::npos) << second.err;
  EXPECT_EQ(second.err.find(told), second.err.rfind(told)) << second.err;
  EXPECT_NE(second.err.find(path), std::string::npos) << second.err;
  EXPECT_NE(harness::ReadFile(data_ + "Game.txt")
                .find("[crash] The game quit unexpectedly last time; its crash "
                      "report: " +
                      path),
            std::string::npos);

  const std::vector<Frame> frames = Frames(harness::ReadFile(path));
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames[0].symbol.find("CrashEngineNullWrite"), std::string::npos) << frames[0].symbol;
  EXPECT_NE(frames[0].symbol.find("CrashEngine.cpp:"), std::string::npos) << frames[0].symbol;

  const harness::RunResult third = Launch("");
  EXPECT_EQ(third.exitStatus, 0);
  EXPECT_EQ(third.err.find("quit unexpectedly"), std::string::npos) << third.err;
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(CrashReports, OnADesktopTheNoteIsADialogTheGameDoesNotWaitFor) {
  const std::string path = EarlierReport();
  ASSERT_FALSE(path.empty());
  // A dialog program that stays open until the test lets it go, or its
  // folder goes with the test.
  const std::string bin = home_ + "/bin";
  const std::string record = home_ + "/zenity.args";
  const std::string release = home_ + "/zenity.release";
  harness::WriteProgram(bin + "/zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                             record + ".part'\nmv '" + record + ".part' '" + record +
                                             "'\nwhile [ ! -e '" + release + "' ] && [ -d '" + bin +
                                             "' ]; do sleep 0.05; done\n");
  const harness::FakeX11Display display;
  const harness::RunResult next =
      Launch("", {{"PATH", bin + ":/usr/bin:/bin"}, {"DISPLAY", display.display()}});
  EXPECT_FALSE(next.timedOut);
  EXPECT_EQ(next.exitStatus, 0);
  ASSERT_TRUE(harness::WaitForFile(record, 20000));
  harness::WriteFile(release, "");
  const std::string args = harness::ReadFile(record);
  EXPECT_NE(args.find("--info"), std::string::npos) << args;
  EXPECT_NE(args.find("quit unexpectedly"), std::string::npos) << args;
  EXPECT_NE(args.find(path), std::string::npos) << args;
  EXPECT_EQ(next.err.find("quit unexpectedly"), std::string::npos) << next.err;
}

TEST_F(CrashReports, AStrippedEngineStillGivesModuleOffsetAndBuildId) {
  if (kSanitizer) GTEST_SKIP() << "no report is written where the sanitizer owns the signals";
  Output({"strip", "--strip-all", engine_});
  const std::string buildId = BuildId(engine_);
  ASSERT_EQ(buildId.size(), 40u);
  ASSERT_EQ(buildId, BuildId(GAMESHELL_CRASH_ENGINE_PATH));
  ASSERT_EQ(Launch("null-write").signal, SIGSEGV);
  ASSERT_EQ(Launch("").exitStatus, 0);
  ASSERT_EQ(Reports().size(), 1u);
  const std::string report = harness::ReadFile(data_ + Reports()[0]);
  EXPECT_NE(report.find(" " + buildId + " " + engine_ + "\n"), std::string::npos) << report;
  // The offset is the one the unstripped file's symbols explain.
  const std::vector<Range> ranges = SymbolRanges(GAMESHELL_CRASH_ENGINE_PATH, "CrashEngineNullWrite");
  ASSERT_EQ(ranges.size(), 1u);
  const std::vector<Frame> frames = Frames(report);
  ASSERT_FALSE(frames.empty()) << report;
  EXPECT_EQ(frames[0].module, engine_);
  EXPECT_GE(frames[0].offset, ranges[0].start);
  EXPECT_LT(frames[0].offset, ranges[0].start + ranges[0].size);
  EXPECT_EQ(frames[0].symbol.find("CrashEngineNullWrite"), std::string::npos) << frames[0].symbol;
}

TEST_F(CrashReports, OnlyTheTenNewestReportsAreKept) {
  ASSERT_FALSE(EarlierReport().empty());
  for (int day = 1; day <= 11; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "Game Crash 2020-01-%02d 10-00-00.txt", day);
    harness::WriteFile(data_ + name, "Crash report\nEnd of report\n");
  }
  ASSERT_EQ(Launch("").exitStatus, 0);
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 10u);
  EXPECT_EQ(reports[0], "Game Crash 2020-01-03 10-00-00.txt");  // the two oldest went
  EXPECT_EQ(reports[9].find("Game Crash 2020-"), std::string::npos);
}

// What only looks like a report is no report: a FIFO of that name does not
// hold the start, and a file far larger than any report is neither cut nor
// written over.
TEST_F(CrashReports, WhatOnlyLooksLikeAReportIsLeftAsItIs) {
  ASSERT_EQ(Launch("").exitStatus, 0);  // makes the data folder
  const std::string fifo = data_ + "Game Crash 2020-01-01 10-00-00.txt";
  const std::string large = data_ + "Game Crash 2020-01-02 10-00-00.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string largeText = "Crash report\n" + std::string(5 << 20, 'x') + "\nEnd of report\n";
  harness::WriteFile(large, largeText);

  const harness::RunResult run = Launch("");
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(harness::ReadFile(large) == largeText) << "the large file was changed";
}

TEST_F(CrashReports, TheAllocationCheckerCatchesAnAllocatingHandler) {
  if (kSanitizer) GTEST_SKIP() << "the checker replaces the allocator, which the sanitizer owns";
  const harness::RunResult run = Launch("alloc-on-signal-stack");
  EXPECT_EQ(run.exitStatus, 86);
  EXPECT_NE(run.err.find("allocation inside a signal handler"), std::string::npos) << run.err;
}

TEST_F(CrashReports, TurnedOffTheGameDiesAsBeforeWithoutAReport) {
  const harness::RunResult run = Launch("null-write", {{"GAMESHELL_CRASH_HANDLER", "off"}});
  if (!kSanitizer) {
    EXPECT_EQ(run.signal, SIGSEGV);
  }
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
