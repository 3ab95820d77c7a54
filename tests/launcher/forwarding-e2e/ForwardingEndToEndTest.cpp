#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LauncherHarness.h"
#include "support/ChildRun.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using Records = std::vector<std::vector<std::string>>;

Records Only(const Records& records, const std::string& kind) {
  Records out;
  for (const auto& r : records)
    if (!r.empty() && r[0] == kind) out.push_back(r);
  return out;
}

// Lines of the log that begin with prefix.
Lines LogLines(const std::string& path, const std::string& prefix) {
  Lines out;
  for (const std::string& line : harness::ReadLines(path))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// Connects to a socket file, sends bytes as they are, closes the sending
// side and collects the answers until the other side closes (or 3 s pass).
std::string Exchange(const std::string& socketPath, const std::string& bytes) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "<unreachable>";
  }
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return "<send failed>";
  }
  shutdown(fd, SHUT_WR);
  std::string answers;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 3000) > 0) {
    char buffer[64];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answers.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answers;
}

// The socket file of a form of the transport in a folder, or "": the first
// form's is "<name>.sock", a later one's "<name>.<form>.sock".
std::string SocketIn(const std::string& folder, int form = 1) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".sock") continue;
    const std::string inner = path.stem().extension().string();
    if (form == 1 ? inner.empty() || inner.find_first_not_of(".0123456789") != std::string::npos
                  : inner == "." + std::to_string(form))
      return path.string();
  }
  return "";
}

// A frame of the second form: header lines, an empty line, the message.
std::string Frame(const std::string& headers, const std::string& message) {
  return headers + "\n" + message + std::string(1, '\0');
}

struct Timed {
  harness::RunResult result;
  double seconds;
};

class ForwardingEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = temp_.path();
    bundle_ = harness::MakeBundle(home_ + "/Apps", "Game", harness::TestEnginePath());
  }

  harness::RunOptions Options(const std::string& tag, const Lines& args) const {
    harness::RunOptions options;
    options.home = home_;
    options.argv = {bundle_.exe};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env["TESTENGINE_RECORD"] = Path(tag + ".records");
    options.env["TESTENGINE_READY"] = Path(tag + ".ready");
    return options;
  }
  // A running copy whose engine runs as `mode` says; "-file" modes end when
  // Stop() writes the file.
  int StartRunning(const std::string& mode, std::map<std::string, std::string> env = {},
                   const std::string& tag = "running") {
    harness::RunOptions options = Options(tag, {});
    options.env["TESTENGINE_RUN"] = mode.back() == ':' ? mode + Path(tag + ".stop") : mode;
    waitsForQuit_[tag] = mode.back() != ':';
    for (const auto& [k, v] : env) options.env[k] = v;
    const int pid = harness::StartLauncher(bundle_.exe, options, Path(tag + ".out"), Path(tag + ".err"));
    EXPECT_TRUE(harness::WaitForFile(Path(tag + ".ready"), 20000)) << harness::ReadFile(Path(tag + ".err"));
    return pid;
  }
  harness::RunResult Stop(int pid, const std::string& tag = "running") {
    if (waitsForQuit_[tag])
      kill(pid, SIGTERM);  // the launcher turns it into an SDL quit event
    else
      harness::WriteFile(Path(tag + ".stop"), "");
    return harness::WaitLauncher(pid, 20000, Path(tag + ".out"), Path(tag + ".err"));
  }

  Timed Second(const Lines& args, std::map<std::string, std::string> env = {}) {
    harness::RunOptions options = Options("second", args);
    for (const auto& [k, v] : env) options.env[k] = v;
    const auto start = Clock::now();
    Timed t{harness::RunLauncher(bundle_.exe, options), 0};
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return t;
  }

  // Waits until the running engine has received n messages.
  Records WaitForMessages(size_t n, const std::string& tag = "running") const {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    Records sent;
    while (Clock::now() < deadline) {
      sent = Only(harness::ReadRecords(Path(tag + ".records")), "zplSendIPC");
      if (sent.size() >= n) break;
      usleep(5000);
    }
    return sent;
  }

  std::string Path(const std::string& name) const { return home_ + "/" + name; }
  std::string LogPath(const std::string& longName = "Test Game") const {
    return harness::DataFolder(home_, longName) + "Game.txt";
  }
  std::string Runtime() const { return home_ + "/run"; }

  harness::TempDir temp_;
  std::string home_;
  harness::Bundle bundle_;
  std::map<std::string, bool> waitsForQuit_;
};

// A second copy must end within 2 s of what any start of the launcher costs
// on this machine and build (a sanitizer's start-up alone can take a second):
// that cost is a start that ends at once, the engine missing.
double PromptLimit() {
  static const double limit = [] {
    harness::TempDir dir;
    const harness::Bundle bare = harness::MakeBundle(dir.path(), "Game", "");
    harness::RunOptions options;
    options.argv = {bare.exe};
    options.home = dir.path();
    const auto start = Clock::now();
    harness::RunLauncher(bare.exe, options);
    return 2.0 + std::chrono::duration<double>(Clock::now() - start).count();
  }();
  return limit;
}

void ExpectQuietPromptExit(const Timed& t) {
  EXPECT_EQ(t.result.exitStatus, 0) << t.result.err;
  EXPECT_EQ(t.result.err, "");
  EXPECT_LT(t.seconds, PromptLimit());
}

TEST_F(ForwardingEndToEnd, LaterCopiesReachTheEngineOnceInOrderOnTheMainThreadDuringItsRun) {
  // One row per way the engine looks at SDL's events.
  for (const char* mode : {"wait-quit", "pump-file:", "wait-event"}) {
    SCOPED_TRACE(mode);
    const int pid = StartRunning(mode, {{"TESTENGINE_CHILD_FDS", Path("child-fds.txt")}});
    ExpectQuietPromptExit(Second({"-a", "b c"}));
    ExpectQuietPromptExit(Second({"-third"}));
    // A desktop launch sends what opening documents with a running game sends
    // on the Mac: one message per document and no command line, and nothing
    // at all for a plain start.
    ExpectQuietPromptExit(Second({"-psn_0_4711", "/docs/saved game.sav", "/docs/two.sav"}));
    ExpectQuietPromptExit(Second({"-psn_0_4711"}));
    const Records sent = WaitForMessages(4);
    const harness::RunResult done = Stop(pid);
    EXPECT_EQ(done.exitStatus, 0) << done.err;

    const Lines expected = {"CommandLine|" + bundle_.exe + "|-a|b c|",
                            "CommandLine|" + bundle_.exe + "|-third|", "OpenFile|/docs/saved game.sav",
                            "OpenFile|/docs/two.sav"};
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t k = 0; k < sent.size(); ++k) {
      EXPECT_EQ(sent[k][2], expected[k]);
      EXPECT_EQ(sent[k][3], "main");
      EXPECT_EQ(sent[k][4], "run");
    }
    Lines logged;
    for (const std::string& m : expected) logged.push_back("[SendIPC] " + m);
    EXPECT_EQ(LogLines(LogPath(), "[SendIPC]"), logged);
    EXPECT_TRUE(Only(harness::ReadRecords(Path("second.records")), "zplCreate").empty());
    // A program the engine starts while the copy listens inherits none of its sockets.
    const std::string fds = harness::ReadFile(Path("child-fds.txt"));
    EXPECT_NE(fds, "");
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(SocketIn(Runtime()), "") << "the socket goes with the running copy";
    EXPECT_EQ(SocketIn(Runtime(), 2), "") << "the socket goes with the running copy";
    fs::remove(Path("running.records"));
    fs::remove(Path("running.ready"));
    fs::remove(Path("running.stop"));
  }
}

TEST_F(ForwardingEndToEnd, WhatArrivesBeforeTheEngineExistsFollowsItsCreationInOrder) {
  const std::string hold = Path("create");
  harness::RunOptions options = Options("running", {});
  options.env["TESTENGINE_CREATE_HOLD"] = hold;
  options.env["TESTENGINE_RUN"] = "pump-file:" + Path("running.stop");
  const int pid = harness::StartLauncher(bundle_.exe, options, Path("running.out"), Path("running.err"));
  ASSERT_TRUE(harness::WaitForFile(hold + ".held", 20000));
  ExpectQuietPromptExit(Second({"-early"}));
  ExpectQuietPromptExit(Second({"-later"}));
  harness::WriteFile(hold, "");
  const Records sent = WaitForMessages(2);
  harness::WriteFile(Path("running.stop"), "");
  harness::WaitLauncher(pid, 20000, Path("running.out"), Path("running.err"));

  Lines kinds;
  for (const auto& r : harness::ReadRecords(Path("running.records"))) kinds.push_back(r[0]);
  EXPECT_EQ(kinds, (Lines{"zplGetAppName", "zplCreate", "zplSendIPC", "zplSendIPC", "zplRun", "zplRun-end",
                          "zplClose"}));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][2], "CommandLine|" + bundle_.exe + "|-early|");
  EXPECT_EQ(sent[1][2], "CommandLine|" + bundle_.exe + "|-later|");
  // The second copies add their own lines to the same log; the running
  // copy's run steps and deliveries are in this order.
  Lines steps;
  for (const std::string& line : harness::ReadLines(LogPath()))
    if (line == "[main] Creating GameTree" || line == "[main] Running" || line.rfind("[SendIPC]", 0) == 0)
      steps.push_back(line);
  EXPECT_EQ(steps, (Lines{"[main] Creating GameTree", "[SendIPC] " + sent[0][2], "[SendIPC] " + sent[1][2],
                          "[main] Running"}));
}

TEST_F(ForwardingEndToEnd, ASecondCopyEndsPromptlyWhateverTheRunningCopyDoes) {
  // An engine that never looks at its events: the message waits and reaches
  // it once its run has ended, before it is closed.
  {
    const int pid = StartRunning("wait-file:");
    ExpectQuietPromptExit(Second({"-x"}));
    const harness::RunResult done = Stop(pid);
    const Records sent = Only(harness::ReadRecords(Path("running.records")), "zplSendIPC");
    ASSERT_EQ(sent.size(), 1u) << done.err;
    EXPECT_EQ(sent[0][2], "CommandLine|" + bundle_.exe + "|-x|");
    EXPECT_EQ(sent[0][4], "outside");
  }
  // A command line too long for the engine's buffers is refused whole, and
  // the second copy says so.
  {
    const int pid = StartRunning("pump-file:", {}, "long");
    const Timed second = Second({std::string(5000, 'L')});
    const harness::RunResult done = Stop(pid, "long");
    EXPECT_EQ(second.result.exitStatus, 0);
    EXPECT_LT(second.seconds, PromptLimit());
    EXPECT_NE(second.result.err.find("refused the command line"), std::string::npos) << second.result.err;
    EXPECT_TRUE(Only(harness::ReadRecords(Path("long.records")), "zplSendIPC").empty()) << done.err;
    EXPECT_EQ(LogLines(LogPath(), "[IPC]"), Lines{"[IPC] refused: too long"});
  }
  // A running copy that is stopped answers nothing: the second copy gives up
  // after about a second and says so.
  {
    const int pid = StartRunning("wait-quit", {}, "stopped");
    kill(pid, SIGSTOP);
    const Timed second = Second({"-y"});
    kill(pid, SIGCONT);
    EXPECT_EQ(second.result.exitStatus, 0);
    EXPECT_LT(second.seconds, PromptLimit());
    EXPECT_NE(second.result.err.find("is already running but did not answer"), std::string::npos)
        << second.result.err;
    Stop(pid, "stopped");
  }
}

TEST_F(ForwardingEndToEnd, WhatIsNotAWholeMessageOfAKnownFormIsRefusedAndLoggedNeverCut) {
  const int pid = StartRunning("pump-file:");
  const std::string socket = SocketIn(Runtime());
  ASSERT_NE(socket, "");
  struct Row {
    const char* what;
    std::string bytes;
    std::string answers;
    std::string logged;  // the refusal line, or "" when delivered
  } rows[] = {
      {"longest taken", "CommandLine|" + std::string(4095 - 12, 'x') + '\0', "y", ""},
      {"one byte too long", "CommandLine|" + std::string(4096 - 12, 'x') + '\0', "n",
       "[IPC] refused: too long"},
      {"bad prefix", std::string("Command|a|", 10) + '\0', "n", "[IPC] refused: no known prefix"},
      {"not terminated", "OpenFile|/half", "n", "[IPC] refused: not terminated"},
      {"garbage", std::string("\xff\x01\x02\0\x7f", 5), "nn", "[IPC] refused: no known prefix"},
      {"still listening", std::string("OpenFile|/after\0", 16), "y", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(Exchange(socket, row.bytes), row.answers) << row.what;
  const Records sent = WaitForMessages(2);
  Stop(pid);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][2], "CommandLine|" + std::string(4095 - 12, 'x'));
  EXPECT_EQ(sent[1][2], "OpenFile|/after");
  const Lines refusals = LogLines(LogPath(), "[IPC]");
  Lines expected;
  for (const Row& row : rows)
    if (!row.logged.empty()) expected.push_back(row.logged);
  expected.push_back("[IPC] refused: not terminated");  // the garbage's unterminated tail
  std::sort(expected.begin(), expected.end());
  Lines got = refusals;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST_F(ForwardingEndToEnd, AProcessOfAnotherUserIsNotHeard) {
  if (geteuid() != 0) GTEST_SKIP() << "changing user needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const int pid = StartRunning("pump-file:");
  const std::string socket = SocketIn(Runtime());
  ASSERT_NE(socket, "");
  // Let the other user reach the socket file, so that only the check of the
  // peer's credentials stands in its way: the folder opened before the change
  // of user skips the private folders above it.
  chmod(Runtime().c_str(), 0711);
  chmod(socket.c_str(), 0777);
  const int folder = open(Runtime().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const std::string viaFolder =
      "/proc/self/fd/" + std::to_string(folder) + "/" + fs::path(socket).filename().string();
  // A forked copy of this test becomes the other user and reports the
  // answers it got on its standard output.
  const testsupport::ChildResult child = testsupport::RunChild({}, [&] {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 2;
    const std::string answers = Exchange(viaFolder, std::string("CommandLine|intruder|\0", 22));
    return write(STDOUT_FILENO, answers.data(), answers.size()) < 0 ? 3 : 0;
  });
  close(folder);
  ASSERT_TRUE(child.exitStatus == 0) << child.err;
  // The connection is closed unanswered; it may be closed before the
  // message is even sent.
  const std::string answer = child.out.substr(0, 64);
  EXPECT_TRUE(answer == "" || answer == "<send failed>") << "no answer for another user: " << answer;
  // The owner is still heard.
  EXPECT_EQ(Exchange(socket, std::string("CommandLine|owner|\0", 19)), "y");
  const Records sent = WaitForMessages(1);
  Stop(pid);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][2], "CommandLine|owner|");
  EXPECT_EQ(LogLines(LogPath(), "[IPC]"),
            Lines{"[IPC] refused: a process of another user (uid " + std::to_string(nobody->pw_uid) + ")"});
}

TEST_F(ForwardingEndToEnd, WhatACrashedCopyLeftNeverBlocksTheNextStart) {
  // A copy killed outright leaves its socket file behind.
  const int killed = StartRunning("wait-file:", {}, "killed");
  const std::string socket = SocketIn(Runtime());
  ASSERT_NE(socket, "");
  kill(killed, SIGKILL);
  harness::WaitLauncher(killed, 20000, Path("killed.out"), Path("killed.err"));
  ASSERT_TRUE(harness::Exists(socket));
  // Rows: that socket file as it is, then a plain file in its place.
  for (const char* left : {"socket", "plain file"}) {
    SCOPED_TRACE(left);
    if (std::string(left) == "plain file") harness::WriteFile(socket, "junk");
    const int pid = StartRunning("pump-file:");
    ExpectQuietPromptExit(Second({"-after-crash"}));
    const Records sent = WaitForMessages(1);
    Stop(pid);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], "CommandLine|" + bundle_.exe + "|-after-crash|");
    fs::remove(Path("running.records"));
    fs::remove(Path("running.ready"));
    fs::remove(Path("running.stop"));
  }
}

TEST_F(ForwardingEndToEnd, TwoGamesSideBySideEachHearTheirOwnCopies) {
  const std::map<std::string, std::string> one = {{"TESTENGINE_LONG", "Game One"}};
  const std::map<std::string, std::string> two = {{"TESTENGINE_LONG", "Game Two"}};
  const int first = StartRunning("pump-file:", one, "one");
  const int second = StartRunning("pump-file:", two, "two");
  ExpectQuietPromptExit(Second({"-for-two"}, two));
  ExpectQuietPromptExit(Second({"-for-one"}, one));
  const Records toOne = WaitForMessages(1, "one");
  const Records toTwo = WaitForMessages(1, "two");
  Stop(first, "one");
  Stop(second, "two");
  ASSERT_EQ(toOne.size(), 1u);
  ASSERT_EQ(toTwo.size(), 1u);
  EXPECT_EQ(toOne[0][2], "CommandLine|" + bundle_.exe + "|-for-one|");
  EXPECT_EQ(toTwo[0][2], "CommandLine|" + bundle_.exe + "|-for-two|");
}

TEST_F(ForwardingEndToEnd, WithoutARuntimeFolderTheCopiesMeetInAPrivateFolder) {
  const std::string tmp = Path("tmp");
  fs::create_directories(tmp);
  const std::string folder = tmp + "/qmworks-" + std::to_string(geteuid());
  const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp}};
  // Rows: the folder is made; a folder there that others may enter is not used.
  struct Row {
    const char* what;
    mode_t existing;  // 0: none
    bool delivered;
  } rows[] = {{"made", 0, true}, {"open to others", 0755, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(folder);
    if (row.existing != 0) {
      ASSERT_EQ(mkdir(folder.c_str(), row.existing), 0);
      chmod(folder.c_str(), row.existing);
    }
    const int pid = StartRunning("pump-file:", env);
    const Timed second = Second({"-no-runtime"}, env);
    EXPECT_EQ(second.result.exitStatus, 0);
    EXPECT_LT(second.seconds, PromptLimit());
    const Records sent = WaitForMessages(row.delivered ? 1 : 0);
    Stop(pid);
    if (row.delivered) {
      EXPECT_EQ(second.result.err, "");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0][2], "CommandLine|" + bundle_.exe + "|-no-runtime|");
      struct stat st;
      ASSERT_EQ(stat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_NE(second.result.err.find("did not answer"), std::string::npos) << second.result.err;
      const Lines logged = LogLines(LogPath(), "[IPC] not listening");
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_NE(logged[0].find("open to other users"), std::string::npos) << logged[0];
    }
    EXPECT_EQ(SocketIn(Runtime()), "") << "nothing was put in the unset runtime folder";
    fs::remove(Path("running.records"));
    fs::remove(Path("running.ready"));
    fs::remove(Path("running.stop"));
  }
}

TEST_F(ForwardingEndToEnd, ALaunchHandsOverItsTokensBesideTheMessagesAndOlderCopiesStillMeet) {
  const int pid = StartRunning("pump-file:");
  const std::string second = SocketIn(Runtime(), 2);
  ASSERT_NE(second, "");
  const std::string token = "XDG_ACTIVATION_TOKEN=tok-1\n";
  const std::string id = "DESKTOP_STARTUP_ID=launcher-1-host-Game-0_TIME4711\n";
  // Frames of the second form, straight onto its socket.
  struct Row {
    const char* what;
    std::string bytes;
    std::string answers;
    std::string logged;  // the refusal line, or ""
  } rows[] = {
      {"both tokens and a message", Frame(token + id, "OpenFile|/a"), "y", ""},
      {"a token and no message", Frame(token, ""), "y", ""},
      {"no token and a message", Frame("", "CommandLine|x|"), "y", ""},
      {"a later build's header is skipped", Frame("X_LATER=1\n" + id, "OpenFile|/b"), "y", ""},
      {"the longest message", Frame(id, "OpenFile|" + std::string(4095 - 9, 'p')), "y", ""},
      {"a message too long", Frame(id, "OpenFile|" + std::string(4096 - 9, 'p')), "n",
       "[IPC] refused: too long"},
      {"an unknown message", Frame(token, "Quit|"), "n", "[IPC] refused: no known prefix"},
      {"a blank in a token", Frame("XDG_ACTIVATION_TOKEN=a b\n", "OpenFile|/c"), "n",
       "[IPC] refused: not a launch frame"},
      {"a header without a value", Frame("XDG_ACTIVATION_TOKEN\n", ""), "n",
       "[IPC] refused: not a launch frame"},
      {"headers never ended", std::string("OpenFile|/d\0", 12), "n", "[IPC] refused: not a launch frame"},
  };
  for (const Row& row : rows) EXPECT_EQ(Exchange(second, row.bytes), row.answers) << row.what;
  const Records sent = WaitForMessages(4);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0][2], "OpenFile|/a");
  EXPECT_EQ(sent[1][2], "CommandLine|x|");
  EXPECT_EQ(sent[2][2], "OpenFile|/b");
  EXPECT_EQ(sent[3][2], "OpenFile|" + std::string(4095 - 9, 'p'));
  Lines expected;
  for (const Row& row : rows)
    if (!row.logged.empty()) expected.push_back(row.logged);
  // Refusals are logged when the running copy next looks at its queue,
  // which may be after the last message taken reached the engine.
  Lines refusals = LogLines(LogPath(), "[IPC]");
  for (int i = 0; i < 400 && refusals.size() < expected.size(); ++i) {
    usleep(5000);
    refusals = LogLines(LogPath(), "[IPC]");
  }
  std::sort(refusals.begin(), refusals.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(refusals, expected);
  // The frames taken that carry a token.
  const Lines launches = LogLines(LogPath(), "[Launch]");
  ASSERT_EQ(launches.size(), 4u);
  EXPECT_EQ(launches[0],
            "[Launch] a later copy asks to come forward: XDG_ACTIVATION_TOKEN=tok-1 "
            "DESKTOP_STARTUP_ID=launcher-1-host-Game-0_TIME4711");
  EXPECT_EQ(launches[2],
            "[Launch] a later copy asks to come forward: XDG_ACTIVATION_TOKEN= "
            "DESKTOP_STARTUP_ID=launcher-1-host-Game-0_TIME4711");

  // A real second copy hands over the tokens of its environment.  When the
  // running copy is of an older build, which has no socket of the second form,
  // it still gets the bare message.
  fs::remove(Path("running.records"));
  ExpectQuietPromptExit(
      Second({"-tokens"}, {{"XDG_ACTIVATION_TOKEN", "tok-2"}, {"DESKTOP_STARTUP_ID", "id-2_TIME5"}}));
  ASSERT_EQ(unlink(second.c_str()), 0);
  ExpectQuietPromptExit(Second({"-older"}, {{"XDG_ACTIVATION_TOKEN", "tok-3"}}));
  ExpectQuietPromptExit(Second({"-psn_0_1"}, {{"XDG_ACTIVATION_TOKEN", "tok-4"}}));
  const Records later = WaitForMessages(2);
  Stop(pid);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0][2], "CommandLine|" + bundle_.exe + "|-tokens|");
  EXPECT_EQ(later[1][2], "CommandLine|" + bundle_.exe + "|-older|");
  // The older copy heard no tokens.
  const Lines all = LogLines(LogPath(), "[Launch]");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(
      all.back(),
      "[Launch] a later copy asks to come forward: XDG_ACTIVATION_TOKEN=tok-2 DESKTOP_STARTUP_ID=id-2_TIME5");
}

}  // namespace
