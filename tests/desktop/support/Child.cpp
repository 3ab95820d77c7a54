/*
 * Starts and watches the helper processes of a test through testsupport's StartChild and RunChild,
 * and reduces each wait status to one number: the exit code, 128 plus the ending signal, or -1. A
 * Child holds a pid until Running reaps it and stores the decoded status, so later calls return
 * that status rather than -1. Wait polls Running. Stop sends SIGTERM, then SIGKILL to the process
 * group, followed by a blocking waitpid. RunTool runs a command to its end through scratch files
 * it deletes afterwards, and CpuSeconds reads a process's times from /proc.
 */
#include "Child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "support/ChildRun.h"
#include "support/FileText.h"

namespace desktop {
namespace {

// For example, a child killed by SIGKILL (9) gives 137. A stopped or continued status gives -1.
int Decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

testsupport::ChildOptions Options(const std::vector<std::string>& argv, const Environment& env) {
  testsupport::ChildOptions options;
  if (!argv.empty()) options.program = argv[0];
  options.argv = argv;
  for (const auto& [name, value] : env) {
    // An empty value unsets the variable, so this cannot give a child a variable set to the empty
    // string.
    if (value.empty())
      options.unset.push_back(name);
    else
      options.env[name] = value;
  }
  options.streams = testsupport::ChildOptions::Streams::kFiles;
  options.endsWithTest = true;
  return options;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const Environment& env, const std::string& outPath,
             const std::string& errPath, int passFd) {
  if (argv.empty()) return;
  testsupport::ChildOptions options = Options(argv, env);
  options.outPath = outPath;
  // An empty errPath sends standard error into the output file, so the same path is never opened
  // twice.
  options.errPath = errPath == outPath ? std::string() : errPath;
  options.passFd = passFd;
  const int pid = testsupport::StartChild(options);
  // When the start fails, the pid stays -1, so Running is false and Stop and Wait return -1.
  if (pid > 0) m_nPid = pid;
}

Child::~Child() {
  Stop();
}

// The source's pid becomes -1, so its destructor's Stop touches no process.
Child::Child(Child&& other) noexcept : m_nPid(other.m_nPid), m_nStatus(other.m_nStatus) {
  other.m_nPid = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child this object already holds is stopped first, or it would be left running with
    // nobody to reap it.
    Stop();
    m_nPid = other.m_nPid;
    m_nStatus = other.m_nStatus;
    other.m_nPid = -1;
  }
  return *this;
}

bool Child::Running() {
  if (m_nPid < 0) return false;
  int status = 0;
  const pid_t r = waitpid(m_nPid, &status, WNOHANG);
  if (r == 0) return true;
  // When waitpid reports an error instead, the pid is dropped but the status keeps its earlier
  // value.
  if (r == m_nPid) m_nStatus = Decode(status);
  m_nPid = -1;
  return false;
}

int Child::Wait(int timeoutMs) {
  if (!WaitUntil([this] { return !Running(); }, timeoutMs)) return -1;
  return m_nStatus;
}

int Child::Stop(int graceMs) {
  // A child that has already ended is not signalled; its recorded status is returned.
  if (!Running()) return m_nStatus;
  const pid_t pid = m_nPid;
  kill(pid, SIGTERM);
  if (Wait(graceMs) == -1) {
    // Its whole group, while the group is surely still its own.
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    m_nStatus = Decode(status);
    m_nPid = -1;
  }
  return m_nStatus;
}

ToolResult RunTool(const std::vector<std::string>& argv, const Environment& env, const std::string& folder,
                   int timeoutMs) {
  // Untranslated output, for the checks that read it.
  Environment plain = env;
  // emplace leaves an LC_ALL that the caller set untouched, so only a missing one becomes C.
  plain.emplace("LC_ALL", "C");
  testsupport::ChildOptions options = Options(argv, plain);
  const std::string base = folder + "/tool-" + std::to_string(getpid());
  options.outPath = base + ".out";
  options.errPath = base + ".err";
  options.timeoutMs = timeoutMs;
  ToolResult result;
  if (!argv.empty()) {
    const testsupport::ChildResult run = testsupport::RunChild(options);
    // A timeout gives -1, a signal gives 128 + signal, and otherwise the exit code. An empty argv
    // keeps -1 and empty output, though the unlinks still run.
    result.status = run.timedOut ? -1 : run.signal != 0 ? 128 + run.signal : run.exitStatus;
    result.out = run.out;
    result.err = run.err;
  }
  unlink(options.outPath.c_str());
  unlink(options.errPath.c_str());
  return result;
}

double CpuSeconds(pid_t pid) {
  const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may contain spaces or ')', so the last ')' is found; +2 skips ") ".
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return -1;
  // After the name: the state is field 3, utime field 14 and stime 15.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // Counting starts at field 3, the first after the name. For example, 250 user and 50 system
  // ticks at 100 ticks per second give 3.0 seconds.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace desktop
