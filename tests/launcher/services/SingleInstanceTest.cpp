/*
 * Tests the single-running-copy check: process serial numbers, the inter-process lock, the PSN
 * record kept in the all-users scope (1) and the user scope (0), and the delayed IPC send. Forked
 * LiveCopy children act as other running copies. Each child reports its serial through a pipe,
 * then waits in pause until it is killed. Each SingleInstanceTest gives g_AppNameLong a fresh
 * name, so records never carry over between tests, and clears g_HaveLock before AlreadyRunning
 * runs. Tests that start a copy as another user need root and are skipped otherwise.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HostDoubles.h"
#include "ServicesTestEnv.h"
#include "launcher/HostServices.h"
#include "platform/process/InterProcessLock.h"
#include "platform/process/ProcessSerial.h"
#include "services/Forwarding.h"
#include "services/RunningRecord.h"

namespace {

std::string RecordOf(const ProcessSerialNumber& psn) {
  // Room for 16 hex digits plus the NUL, matching the 16-character records checked later.
  // BytesToHex returns 1 only when every digit fits.
  char text[17];
  EXPECT_EQ(BytesToHex(reinterpret_cast<const unsigned char*>(&psn), sizeof psn, text, sizeof text), 1);
  return text;
}

std::string OwnRecord() {
  ProcessSerialNumber self;
  EXPECT_EQ(GetCurrentProcess(&self), kProcessNoErr);
  return RecordOf(self);
}

std::string Record(int scope) {
  // A missing record reads as "", so tests can compare it with "".
  const char* value = GetSystemPreference(scope, g_AppNameLong, "PSN", nullptr);
  return value != nullptr ? value : "";
}

// A child process that stays alive until it is ended; it reports its own
// serial number first.  Given a user, it runs as that user.
class LiveCopy {
 public:
  // A uid of -1 means the child stays the current user. The group is dropped before the user,
  // because once setresuid has given up root the process can no longer change its group.
  explicit LiveCopy(uid_t user = static_cast<uid_t>(-1)) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    m_pid = fork();
    if (m_pid == 0) {
      close(fds[0]);
      if (user != static_cast<uid_t>(-1) &&
          (setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0))
        _exit(1);
      ProcessSerialNumber self;
      GetCurrentProcess(&self);
      // The parent's read blocks until this write, so m_psn is ready when the constructor returns.
      // After a short read, m_psn keeps its zero value.
      if (write(fds[1], &self, sizeof self) != sizeof self) _exit(1);
      // The child sleeps here until End sends SIGKILL.
      pause();
      _exit(0);
    }
    close(fds[1]);
    EXPECT_EQ(read(fds[0], &m_psn, sizeof m_psn), static_cast<ssize_t>(sizeof m_psn));
    close(fds[0]);
  }
  ~LiveCopy() { End(); }
  // m_pid becomes -1 after the child is reaped, so the destructor does nothing after an explicit
  // End. waitpid also clears the zombie.
  void End() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }
  std::string Record() const { return RecordOf(m_psn); }
  const ProcessSerialNumber& Serial() const { return m_psn; }

 private:
  pid_t m_pid = -1;
  ProcessSerialNumber m_psn = {};
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int game = 0;
    // For example, the third test gets "Instance Game 3", so records left by earlier tests sit
    // under other names.
    snprintf(g_AppNameLong, sizeof g_AppNameLong, "Instance Game %d", ++game);
    g_HaveLock = 0;
  }
  // The copy that records itself listens for later ones on threads of its
  // own; a test that forks must not leave them running, since a forked child
  // can find a lock one of them held (the sanitizers' allocator's among them).
  void TearDown() override { StopListeningForOtherCopies(); }
};

TEST(ProcessSerialTest, NamesALiveProcessByIdAndStartTime) {
  ProcessSerialNumber self, again;
  ASSERT_EQ(GetCurrentProcess(&self), kProcessNoErr);
  ASSERT_EQ(GetCurrentProcess(&again), kProcessNoErr);
  EXPECT_EQ(memcmp(&self, &again, sizeof self), 0);
  EXPECT_EQ(self.highLongOfPSN, static_cast<uint32_t>(getpid()));
  ProcessInfoRec info;
  EXPECT_EQ(GetProcessInformation(&self, &info), kProcessNoErr);
  EXPECT_EQ(info.processId, getpid());

  ProcessSerialNumber reused = self;
  reused.lowLongOfPSN += 1;  // the same id, started at another time
  EXPECT_NE(GetProcessInformation(&reused, nullptr), kProcessNoErr);
  ProcessSerialNumber none = {0, 0};
  EXPECT_NE(GetProcessInformation(&none, nullptr), kProcessNoErr);
  EXPECT_NE(GetProcessInformation(nullptr, nullptr), kProcessNoErr);
}

TEST(ProcessSerialTest, AnEndedProcessIsNotLiveEvenBeforeItIsCollected) {
  LiveCopy copy;
  EXPECT_EQ(GetProcessInformation(&copy.Serial(), nullptr), kProcessNoErr);
  pid_t pid = static_cast<pid_t>(copy.Serial().highLongOfPSN);
  kill(pid, SIGKILL);
  siginfo_t info;
  // The pid is still taken by the zombie, so the serial check must find the process dead by more
  // than its id.
  ASSERT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);  // a zombie now
  EXPECT_NE(GetProcessInformation(&copy.Serial(), nullptr), kProcessNoErr);
  copy.End();
  EXPECT_NE(GetProcessInformation(&copy.Serial(), nullptr), kProcessNoErr);
}

TEST(ProcessSerialTest, AnotherUsersProcessIsLiveButNotKnownToThisUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  LiveCopy other(65534);
  EXPECT_NE(GetProcessInformation(&other.Serial(), nullptr), kProcessNoErr);
  EXPECT_TRUE(IsLiveProcessOfAnyUser(&other.Serial()));
  ProcessSerialNumber self;
  ASSERT_EQ(GetCurrentProcess(&self), kProcessNoErr);
  EXPECT_TRUE(IsLiveProcessOfAnyUser(&self));
  other.End();
  EXPECT_FALSE(IsLiveProcessOfAnyUser(&other.Serial()));
}

TEST(InterProcessLockTest, WaitsForAHolderOnlyAsLongAsItIsTold) {
  // The child takes the lock and reports 'y', then blocks on the release pipe. Meanwhile, the
  // parent's bounded attempt with 50 fails. Closing release[1] gives the child EOF, so it exits
  // and frees the lock for the second attempt.
  std::string path = ScratchPath("lock");
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(release[1]);
    InterProcessLock lock(path.c_str());
    char c = lock.Held() ? 'y' : 'n';
    if (write(held[1], &c, 1) != 1 || read(release[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(InterProcessLock(path.c_str(), 50).Held());
  close(release[1]);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(InterProcessLock(path.c_str(), 50).Held());
  close(held[0]);
  close(held[1]);

  std::string link = ScratchPath("lock-link");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_FALSE(InterProcessLock(link.c_str()).Held()) << "never through a link";
  EXPECT_FALSE(InterProcessLock(nullptr).Held());
}

TEST_F(SingleInstanceTest, WithoutARecordThisProcessRegistersInTheAllUsersScope) {
  EXPECT_EQ(AlreadyRunning(), 0);
  EXPECT_EQ(g_HaveLock, 1);
  EXPECT_EQ(Record(1), OwnRecord());
  EXPECT_EQ(Record(0), "");
  // An 8-byte serial gives 16 hex digits.
  EXPECT_EQ(OwnRecord().size(), 16u);
}

TEST_F(SingleInstanceTest, FallsBackToTheUsersScopeWhenAllUsersCannotBeWritten) {
  std::string blocked = ScratchPath("blocked");
  // A regular file named blocked makes blocked/prefs impossible to create as a folder, so the
  // all-users write fails and the record lands in the user scope.
  ASSERT_TRUE(WriteTextFile(blocked, "x"));
  std::string old = getenv("QMW_PREFS_ALL_USERS_DIR");
  setenv("QMW_PREFS_ALL_USERS_DIR", (blocked + "/prefs").c_str(), 1);
  EXPECT_EQ(AlreadyRunning(), 0);
  EXPECT_EQ(g_HaveLock, 1);
  EXPECT_EQ(Record(0), OwnRecord());
  // Restored so later tests write to the scratch all-users folder again.
  setenv("QMW_PREFS_ALL_USERS_DIR", old.c_str(), 1);
}

TEST_F(SingleInstanceTest, ALiveCopyInEitherScopeIsFound) {
  for (int scope : {1, 0}) {
    LiveCopy copy;
    ASSERT_EQ(SetSystemPreference(scope, g_AppNameLong, "PSN", copy.Record().c_str()), 1);
    // Cleared each round so the expectation below reflects only this call.
    g_HaveLock = 0;
    EXPECT_EQ(AlreadyRunning(), 1) << scope;
    EXPECT_EQ(g_HaveLock, 0);
    EXPECT_EQ(Record(scope), copy.Record()) << "the running copy's record stays";
    // Removed so the next scope's round starts without this record.
    RemoveSystemPreference(scope, g_AppNameLong, "PSN");
  }
}

// Both scopes are consulted: the dead all-users record does not end the search before the live
// user record is checked.
TEST_F(SingleInstanceTest, AStaleAllUsersRecordDoesNotHideALiveUsersRecord) {
  LiveCopy ended;
  std::string stale = ended.Record();
  ended.End();
  LiveCopy live;
  ASSERT_EQ(SetSystemPreference(1, g_AppNameLong, "PSN", stale.c_str()), 1);
  ASSERT_EQ(SetSystemPreference(0, g_AppNameLong, "PSN", live.Record().c_str()), 1);
  EXPECT_EQ(AlreadyRunning(), 1);
}

TEST_F(SingleInstanceTest, RecordsThatNameNoLiveCopyAreTakenOver) {
  LiveCopy ended;
  std::string dead = ended.Record();
  ended.End();
  std::string reused = OwnRecord();
  // A last digit of '0' becomes '1', and any other digit becomes '0', so the record always differs
  // from this process's own.
  reused[15] = reused[15] == '0' ? '1' : '0';  // this process id, another start time
  // The records cover a dead process, a reused id, texts of 4 and 18 characters, 16 characters
  // with non-hex digits, and this process's own record. Each must end up replaced by this
  // process's record.
  for (const std::string& record : {dead, reused, std::string("0123"), std::string("0123456789ABCDEFAB"),
                                    std::string("XYZ3456789ABCDEF"), OwnRecord()}) {
    ASSERT_EQ(SetSystemPreference(1, g_AppNameLong, "PSN", record.c_str()), 1);
    g_HaveLock = 0;
    EXPECT_EQ(AlreadyRunning(), 0) << record;
    EXPECT_EQ(g_HaveLock, 1);
    EXPECT_EQ(Record(1), OwnRecord()) << record;
  }
}

// Another user playing: their record, in a store both can write, is no
// running copy here and is left in place, even when this copy ends.
TEST_F(SingleInstanceTest, AnotherUsersLiveCopyIsNoRunningCopyAndKeepsItsRecord) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  for (int scope : {1, 0}) {
    LiveCopy other(65534);
    ASSERT_EQ(SetSystemPreference(scope, g_AppNameLong, "PSN", other.Record().c_str()), 1);
    g_HaveLock = 0;
    EXPECT_EQ(AlreadyRunning(), 0) << scope;
    EXPECT_EQ(g_HaveLock, 1);
    // If the other user's record sits in the all-users scope, it is left there and this copy
    // records itself in the user scope. If it sits in the user scope, this copy takes the
    // all-users scope.
    EXPECT_EQ(Record(1), scope == 1 ? other.Record() : OwnRecord()) << scope;
    if (scope == 1) {
      EXPECT_EQ(Record(0), OwnRecord());
    }

    // A later copy of this user still finds this one.
    StopListeningForOtherCopies();
    pid_t child = fork();
    // The child runs as a new copy of this user. Exit status 0 means it found this process as the
    // running copy.
    if (child == 0) _exit(AlreadyRunning() == 1 ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scope;

    // Only this copy's own record is removed; the other user's record must survive in its scope.
    ForgetRunningCopy();
    EXPECT_EQ(Record(scope), other.Record()) << scope;
    EXPECT_EQ(Record(1 - scope), "") << scope;
    RemoveSystemPreference(1, g_AppNameLong, "PSN");
    RemoveSystemPreference(0, g_AppNameLong, "PSN");
  }
}

TEST_F(SingleInstanceTest, EndingRemovesOwnAndStaleRecordsInBothScopes) {
  LiveCopy ended;
  const std::string stale = ended.Record();
  ended.End();
  ASSERT_EQ(SetSystemPreference(1, g_AppNameLong, "PSN", OwnRecord().c_str()), 1);
  ASSERT_EQ(SetSystemPreference(0, g_AppNameLong, "PSN", stale.c_str()), 1);
  // The stale user-scope record goes too, not only this process's own all-users record.
  ForgetRunningCopy();
  EXPECT_EQ(Record(1), "");
  EXPECT_EQ(Record(0), "");
}

// Many copies at once: each child reports its answer and stays alive (as a
// running game would) until every child has answered.
TEST_F(SingleInstanceTest, CopiesStartedTogetherLetExactlyOneRun) {
  constexpr int kCopies = 8;
  constexpr int kRounds = 15;
  for (int round = 0; round < kRounds; ++round) {
    int go[2], answers[2], hold[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kCopies; ++i) {
      pid_t child = fork();
      if (child == 0) {
        close(go[1]);
        close(answers[0]);
        close(hold[1]);
        char c;
        // Each child blocks on go until the parent closes its last write end. That gives every
        // child EOF at the same moment, so the checks race.
        if (read(go[0], &c, 1) < 0) _exit(2);
        char answer = static_cast<char>('0' + AlreadyRunning());
        if (write(answers[1], &answer, 1) != 1) _exit(2);
        if (read(hold[0], &c, 1) < 0) _exit(2);  // returns when the parent lets go
        _exit(0);
      }
      children.push_back(child);
    }
    close(go[0]);
    close(answers[1]);
    close(hold[0]);
    close(go[1]);  // every child starts now
    int runs = 0, found = 0;
    char answer;
    // '0' counts as the copy that runs, and anything else as one that found it. The loop stops
    // after kCopies answers, or earlier at EOF if a child dies, which then fails the counts.
    while (read(answers[0], &answer, 1) == 1) {
      (answer == '0' ? runs : found) += 1;
      if (runs + found == kCopies) break;
    }
    // Closing hold frees the children only after all have answered, so the running copy stays
    // alive while the others check.
    close(hold[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    close(answers[0]);
    EXPECT_EQ(runs, 1) << "round " << round;
    EXPECT_EQ(found, kCopies - 1) << "round " << round;
    // Records are cleared so the next round starts with no running copy recorded.
    RemoveSystemPreference(1, g_AppNameLong, "PSN");
    RemoveSystemPreference(0, g_AppNameLong, "PSN");
  }
}

TEST(SendIPCTest, HoldsTheNewestMessageUntilTheEngineIsBound) {
  // With zplSendIPC unset, SendIPC keeps only the newest message in g_sDelayedIPC and logs
  // nothing. Passing the buffer itself leaves it unchanged.
  zplSendIPC = nullptr;
  g_sDelayedIPC[0] = '\0';
  Host().logLines.clear();
  SendIPC("OpenFile|/first");
  SendIPC("OpenFile|/second");
  EXPECT_STREQ(g_sDelayedIPC, "OpenFile|/second");
  EXPECT_TRUE(Host().logLines.empty());
  SendIPC(g_sDelayedIPC);
  EXPECT_STREQ(g_sDelayedIPC, "OpenFile|/second");

  std::string huge(10000, 'm');
  SendIPC(huge.c_str());
  // An over-long message is cut to the buffer size minus one, leaving room for the NUL.
  EXPECT_EQ(std::string(g_sDelayedIPC), huge.substr(0, sizeof g_sDelayedIPC - 1));
  SendIPC(nullptr);
  SendToInstance("CommandLine|x|");
}

std::vector<std::string>& Delivered() {
  static std::vector<std::string> messages;
  return messages;
}

// Stands as the bound engine for the next test: it collects each message in order and returns 0.
int RecordMessage(const char* message) {
  Delivered().push_back(message);
  return 0;
}

TEST(SendIPCTest, ABoundEngineGetsEveryMessageLogged) {
  g_sDelayedIPC[0] = '\0';
  Host().logLines.clear();
  Delivered().clear();
  // Once bound, each message goes straight to the engine and is logged as "[SendIPC] " plus the
  // message and a newline, and the delayed buffer stays empty.
  zplSendIPC = RecordMessage;
  SendIPC("OpenFile|/doc");
  SendIPC("CommandLine|a|");
  // Unbound again so later tests see no engine.
  zplSendIPC = nullptr;
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"OpenFile|/doc", "CommandLine|a|"}));
  EXPECT_EQ(Host().logLines,
            (std::vector<std::string>{"[SendIPC] OpenFile|/doc\n", "[SendIPC] CommandLine|a|\n"}));
  EXPECT_EQ(g_sDelayedIPC[0], '\0');
}

}  // namespace
