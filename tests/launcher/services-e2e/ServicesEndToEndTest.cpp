/*
 * Runs the real launcher end to end with the test engine, covering the running-copy record kept in
 * preferences and the uninstall flow. The fixture gives each test its own home and bundle and
 * points this process's HOME and all-users folder at the same place, so Record reads the store the
 * launcher writes. Each copy is named by a tag that derives its records, output, ready and stop
 * paths under home. A waiting copy signals through its ready file and stays until Stop writes its
 * stop file. UninstallEndToEnd adds an installed tree, its uninstall.log and a recording xdg-open,
 * and answers prompts through a pseudo-terminal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LauncherHarness.h"
#include "platform/preferences/PrefsStore.h"
#include "platform/process/ProcessSerial.h"

namespace {

const char kAppID[] = "com.qmworks.Test Game";

using harness::Only;
using harness::Records;

class ServicesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sHome = m_temp.path();
    // The bundle's executable is named "Game" and lives under home/Apps, with the test engine as
    // its library.
    m_bundle = harness::MakeBundle(m_sHome + "/Apps", "Game", harness::TestEnginePath());
    // This process reads the same stores the launcher writes.
    setenv("HOME", m_sHome.c_str(), 1);
    setenv("QMW_PREFS_ALL_USERS_DIR", (m_sHome + "/all-users-prefs").c_str(), 1);
  }

  // argv[0] is the bundle executable and args follow it. Each tag gets its own records file, so
  // concurrent copies never share one.
  harness::RunOptions Options(const std::string& tag, std::vector<std::string> args = {}) {
    harness::RunOptions options;
    options.home = m_sHome;
    options.argv = {m_bundle.exe};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env["TESTENGINE_RECORD"] = m_sHome + "/" + tag + ".records";
    return options;
  }
  // A copy that stays in zplRun until Stop(tag).
  harness::RunOptions Waiting(const std::string& tag) {
    harness::RunOptions options = Options(tag);
    // The engine waits on this path, which is the file Stop creates for the same tag.
    options.env["TESTENGINE_RUN"] = "wait-file:" + m_sHome + "/" + tag + ".stop";
    options.env["TESTENGINE_READY"] = m_sHome + "/" + tag + ".ready";
    return options;
  }
  void Stop(const std::string& tag) { harness::WriteFile(m_sHome + "/" + tag + ".stop", ""); }
  std::string Ready(const std::string& tag) const { return m_sHome + "/" + tag + ".ready"; }
  Records RecordsOf(const std::string& tag) const {
    return harness::ReadRecords(m_sHome + "/" + tag + ".records");
  }

  int Start(const harness::RunOptions& options, const std::string& tag) {
    return harness::StartLauncher(m_bundle.exe, options, Out(tag), Err(tag));
  }
  harness::RunResult Wait(int pid, const std::string& tag) {
    // Uses the same out and err paths as Start for the tag, with a 30-second limit.
    return harness::WaitLauncher(pid, 30000, Out(tag), Err(tag));
  }
  std::string Out(const std::string& tag) const { return m_sHome + "/" + tag + ".out"; }
  std::string Err(const std::string& tag) const { return m_sHome + "/" + tag + ".err"; }

  // The running-copy record in a scope, or "".
  static std::string Record(PrefsUser user) {
    std::string value;
    // An absent value maps to "", which tests use to mean "no record".
    return PrefsCopyValue("PSN", kAppID, user, &value) ? value : "";
  }
  // Only a 16-character record is decoded. Its 8 bytes are laid into the ProcessSerialNumber in
  // memory order, and highLongOfPSN is read as the process id. "" or any other length gives -1,
  // which matches no real pid.
  static int PidOf(const std::string& record) {
    ProcessSerialNumber psn;
    if (record.size() != 16 || HexToPsn(record, &psn) != 8) return -1;
    return static_cast<int>(psn.highLongOfPSN);
  }
  static int HexToPsn(const std::string& record, ProcessSerialNumber* psn) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(psn);
    // Each pair of hex digits becomes one byte, for example "F0" becomes 240.
    for (int i = 0; i < 8; ++i)
      bytes[i] = static_cast<unsigned char>(std::stoi(record.substr(2 * i, 2), nullptr, 16));
    return 8;
  }

  harness::TempDir m_temp;
  std::string m_sHome;
  harness::Bundle m_bundle;
};

TEST_F(ServicesEndToEnd, ARunningGameIsRecordedAndTheRecordGoesWithIt) {
  // A stale record of the user's own scope goes too.
  ProcessSerialNumber gone = {0x7FFFFFF0u, 1};  // no such process id
  std::string stale;
  // Encodes gone exactly as PidOf decodes: each of its 8 bytes, in memory order, as two uppercase
  // hex digits.
  for (int i = 0; i < 8; ++i) {
    char digits[3];
    snprintf(digits, sizeof digits, "%02X", reinterpret_cast<const unsigned char*>(&gone)[i]);
    stale += digits;
  }
  PrefsSetValue("PSN", stale.c_str(), kAppID, kPrefsCurrentUser);
  ASSERT_TRUE(PrefsSynchronize(kAppID, kPrefsCurrentUser));

  int pid = Start(Waiting("game"), "game");
  // The ready file shows the copy has reached the engine's run, so its record is expected to be in
  // place by then.
  ASSERT_TRUE(harness::WaitForFile(Ready("game"), 20000));
  EXPECT_EQ(PidOf(Record(kPrefsAnyUser)), pid) << "the all-users scope holds the running copy";

  Stop("game");
  harness::RunResult result = Wait(pid, "game");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(Only(RecordsOf("game"), "zplCreate").size(), 1u);
  // Both scopes are checked: the running copy's own record and the pre-seeded current-user one.
  EXPECT_EQ(Record(kPrefsAnyUser), "");
  EXPECT_EQ(Record(kPrefsCurrentUser), "");
}

TEST_F(ServicesEndToEnd, ARecordLeftByAKilledCopyIsTakenOver) {
  int killed = Start(Waiting("killed"), "killed");
  ASSERT_TRUE(harness::WaitForFile(Ready("killed"), 20000));
  // SIGKILL gives the launcher no chance to clean up, so its record still names the dead pid.
  kill(killed, SIGKILL);
  harness::RunResult dead = Wait(killed, "killed");
  EXPECT_EQ(dead.signal, SIGKILL);
  ASSERT_EQ(PidOf(Record(kPrefsAnyUser)), killed) << "the killed copy could not remove its record";

  // The next run is expected to create the game despite the leftover record, and to clear the
  // record on exit.
  harness::RunResult next = harness::RunLauncher(m_bundle.exe, Options("next"));
  EXPECT_EQ(next.exitStatus, 0) << next.err;
  EXPECT_EQ(Only(RecordsOf("next"), "zplCreate").size(), 1u);
  EXPECT_EQ(Record(kPrefsAnyUser), "");
}

TEST_F(ServicesEndToEnd, ASecondCopyEndsBeforeCreatingTheGameAndLeavesItsCommandLine) {
  int first = Start(Waiting("first"), "first");
  ASSERT_TRUE(harness::WaitForFile(Ready("first"), 20000));
  std::string record = Record(kPrefsAnyUser);
  ASSERT_EQ(PidOf(record), first);

  harness::RunOptions options = Options("second", {"-a", "b"});
  // The second copy's command line is expected in the exit record's third field, each argument
  // followed by '|'. For argv {exe, "-a", "b"} that is "CommandLine|exe|-a|b|".
  options.env["TESTENGINE_RECORD_EXIT"] = "1";
  harness::RunResult second = harness::RunLauncher(m_bundle.exe, options);
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  Records seen = RecordsOf("second");
  EXPECT_EQ(Only(seen, "zplGetAppName").size(), 1u);
  EXPECT_TRUE(Only(seen, "zplCreate").empty());
  ASSERT_EQ(Only(seen, "exit").size(), 1u);
  EXPECT_EQ(Only(seen, "exit")[0][2], "CommandLine|" + m_bundle.exe + "|-a|b|");
  EXPECT_EQ(Record(kPrefsAnyUser), record) << "the second copy leaves the running copy's record alone";

  Stop("first");
  harness::RunResult done = Wait(first, "first");
  EXPECT_EQ(done.exitStatus, 0) << done.err;
  EXPECT_EQ(Record(kPrefsAnyUser), "");
}

TEST_F(ServicesEndToEnd, AGameWhoseStoreIsDamagedRunsAndTheStoreIsKept) {
  // Another program died while writing: a readable key, then a cut entry.
  const std::string damaged =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "\t<key>Volume</key>\n\t<string>7</string>\n\t<key>Name</key>\n\t<stri";
  std::string store;
  // The damaged text replaces the all-users store file for kAppID before any launch.
  ASSERT_TRUE(PrefsDomainFile(kAppID, kPrefsAnyUser, true, &store));
  harness::WriteFile(store, damaged);

  for (const char* tag : {"first", "second"}) {
    harness::RunResult run = harness::RunLauncher(m_bundle.exe, Options(tag));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(Only(RecordsOf(tag), "zplCreate").size(), 1u) << tag;
    // Said by the first run alone, which kept the store aside.
    const std::string said = "Preferences: " + store + " could not be read; it is kept as ";
    // find(said) == 0 means the message opens stderr. That must hold for "first" only, and the
    // next check rules out a second occurrence.
    EXPECT_EQ(run.err.find(said) == 0, std::string(tag) == "first") << run.err;
    EXPECT_EQ(run.err.find(said, 1), std::string::npos) << run.err;
  }
  std::vector<std::string> kept;
  const std::filesystem::path folder = std::filesystem::path(store).parent_path();
  // Set-aside copies are found by the prefix store filename plus ".damaged-". Exactly one must
  // exist after both runs, holding the damaged bytes unchanged.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(std::filesystem::path(store).filename().string() + ".damaged-",
                                               0) == 0)
      kept.push_back(entry.path().string());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(harness::ReadFile(kept[0]), damaged);
  EXPECT_EQ(Record(kPrefsAnyUser), "");
}

TEST_F(ServicesEndToEnd, CopiesStartedTogetherRunOneAtATime) {
  // Eight rounds of six copies. All copies in a round share one stop file, so a single write
  // releases whichever copy is running.
  constexpr int kCopies = 6;
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    std::string stop = m_sHome + "/round" + std::to_string(round) + ".stop";
    std::vector<int> pids;
    std::vector<std::string> tags;
    for (int i = 0; i < kCopies; ++i) {
      std::string tag = "r" + std::to_string(round) + "c" + std::to_string(i);
      harness::RunOptions options = Options(tag);
      options.env["TESTENGINE_RUN"] = "wait-file:" + stop;
      options.env["TESTENGINE_READY"] = Ready(tag);
      tags.push_back(tag);
      pids.push_back(Start(options, tag));
    }
    // The copies that find another running end on their own; those that run
    // wait in zplRun for the stop file.
    int ended = 0, running = 0;
    std::vector<bool> done(kCopies, false);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      running = 0;
      for (int i = 0; i < kCopies; ++i) {
        int status;
        // A reaped copy is marked done, so it is counted once and never waited on again. running
        // is recounted on each pass, while ended accumulates.
        if (!done[i] && waitpid(pids[i], &status, WNOHANG) == pids[i]) {
          done[i] = true;
          ++ended;
        }
        if (!done[i] && harness::Exists(Ready(tags[i]))) ++running;
      }
      // The loop leaves once every copy has either exited or reported ready, or after 60 seconds.
      if (ended + running == kCopies) break;
      usleep(5000);
    }
    // The stop file is written only after counting, so the running copy is still inside run while
    // the others are tallied.
    harness::WriteFile(stop, "");
    for (int i = 0; i < kCopies; ++i) {
      if (!done[i]) Wait(pids[i], tags[i]);
    }
    int created = 0, forwarded = 0;
    for (const std::string& tag : tags) {
      created += static_cast<int>(Only(RecordsOf(tag), "zplCreate").size());
      // zplSendIPC records count the command lines that reached the running copy. Five forwarded
      // out of six copies means each copy that ended handed its command line over.
      forwarded += static_cast<int>(Only(RecordsOf(tag), "zplSendIPC").size());
    }
    EXPECT_EQ(running, 1) << "round " << round;
    // The copy that recorded itself is the one that listened: every other
    // copy's command line reached it.
    EXPECT_EQ(forwarded, kCopies - 1) << "round " << round;
    EXPECT_EQ(ended, kCopies - 1) << "round " << round;
    EXPECT_EQ(created, 1) << "round " << round;
    EXPECT_EQ(Record(kPrefsAnyUser), "") << "round " << round;
  }
}

// --- The uninstall flow, answered on a pseudo-terminal ---------------------

const char kSure[] = "Are you sure you want to remove Test Game from your computer?";
const char kPoll[] = "Would you like to take an exit poll";

class UninstallEndToEnd : public ServicesEndToEnd {
 protected:
  void SetUp() override {
    ServicesEndToEnd::SetUp();
    m_sInstalled = m_sHome + "/installed";
    m_sBin = m_sHome + "/bin";
    // A recording stand-in for the desktop's address opener.
    harness::WriteProgram(m_sBin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + Opened() + "'\n");
    Install();
  }

  std::string Opened() const { return m_sHome + "/opened.txt"; }

  // The installed files, and the list that names them in every letter case.
  void Install() {
    std::filesystem::remove_all(m_sInstalled);
    std::filesystem::remove(Opened());
    for (const char* folder : {"/data/sub", "/data/saves", "/keep"}) {
      std::filesystem::create_directories(m_sInstalled + folder);
    }
    for (const char* file : {"/readme.txt", "/data/a.pak", "/data/sub/b.pak", "/data/saves/x.tmp",
                             "/data/saves/y.tmp", "/keep/mine.txt"}) {
      harness::WriteFile(m_sInstalled + file, "x");
    }
    harness::WriteFile(m_bundle.resources + "/uninstall.log",
                       "FILE:" + m_sInstalled + "/readme.txt\n" + "file:" + m_sInstalled + "/data/a.pak\n" +
                           "File:" + m_sInstalled + "/data/sub/b.pak\n" + "PATTERN:" + m_sInstalled +
                           "/data/saves:*.tmp\n" + "folder:" + m_sInstalled + "/data/saves\n" +
                           "Folder:" + m_sInstalled + "/data/sub\n" + "FOLDER:" + m_sInstalled + "/data\n" +
                           "Folder:" + m_sInstalled + "/keep\n" + "sElF:");
  }

  harness::RunResult Uninstall(const std::vector<std::string>& args,
                               const std::vector<harness::TerminalAnswer>& answers) {
    harness::RunOptions options = Options("uninstall", args);
    // This replaces the base PATH entirely, so /usr/local/bin is no longer searched.
    options.env["PATH"] = m_sBin + ":/usr/bin:/bin";
    return harness::RunLauncherOnTerminal(m_bundle.exe, options, answers);
  }

  std::string m_sInstalled, m_sBin;
};

TEST_F(UninstallEndToEnd, RemovesWhatTheListNamesAndOpensTheExitPoll) {
  harness::RunResult run = Uninstall({"-Uninstall"}, {{kSure, "y\n"}, {kPoll, "y\n"}});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("Test Game has succesfully been removed from your computer."), std::string::npos)
      << run.out;

  EXPECT_FALSE(harness::Exists(m_sInstalled + "/readme.txt"));
  // /data is gone only if its listed files, the *.tmp files and each listed subfolder were removed
  // first.
  EXPECT_FALSE(harness::Exists(m_sInstalled + "/data"));
  EXPECT_TRUE(harness::Exists(m_sInstalled + "/keep/mine.txt")) << "a folder that still holds files stays";
  EXPECT_FALSE(harness::Exists(m_bundle.resources + "/uninstall.log"));
  EXPECT_TRUE(harness::Exists(m_bundle.resources + "/corvanec.dylib"));

  ASSERT_TRUE(harness::WaitForFile(Opened(), 10000));
  // The stand-in may still be writing.
  for (int i = 0; i < 100 && harness::ReadFile(Opened()).find('\n') == std::string::npos; ++i) usleep(10000);
  EXPECT_EQ(harness::ReadFile(Opened()),
            "http://www.qmworks.example/uninstallpoll.html?From=testgame&Build=42\n");
  EXPECT_TRUE(Only(RecordsOf("uninstall"), "zplCreate").empty());
  EXPECT_NE(Record(kPrefsAnyUser), "") << "the uninstall flow leaves its record in place";
}

TEST_F(UninstallEndToEnd, RemovesNothingWithoutAYes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<harness::TerminalAnswer> answers;
    // removed is the expected state of the installed files and the list. An empty answers vector
    // means the first prompt must not appear at all.
    bool removed;
  } cases[] = {
      {"declined", {"-Uninstall"}, {{kSure, "n\n"}}, false},
      {"dialogs suppressed by -MakeGob", {"-MakeGob", "-Uninstall"}, {}, false},
      {"exit poll declined", {"-Uninstall"}, {{kSure, "y\n"}, {kPoll, "n\n"}}, true},
  };
  for (const Case& c : cases) {
    // Restores the tree, because the previous case may have removed it.
    Install();
    harness::RunResult run = Uninstall(c.args, c.answers);
    EXPECT_EQ(run.exitStatus, 0) << c.name << "\n" << run.out;
    EXPECT_EQ(run.out.find(kSure) != std::string::npos, !c.answers.empty()) << c.name << "\n" << run.out;
    for (const char* file : {"/readme.txt", "/data/saves/x.tmp"}) {
      EXPECT_EQ(harness::Exists(m_sInstalled + file), !c.removed) << c.name << ": " << file;
    }
    EXPECT_EQ(harness::Exists(m_bundle.resources + "/uninstall.log"), !c.removed) << c.name;
    // The 100 ms pause gives any opener launched by the run time to write before its absence is
    // checked.
    usleep(100000);
    EXPECT_FALSE(harness::Exists(Opened())) << c.name;
    // This path leaves the running-copy record; the next start takes it over.
  }
}

}  // namespace
