#include "Child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace desktop {
namespace {

std::vector<std::string> Merged(const Environment& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [name, value] : env) {
    if (value.empty())
      merged.erase(name);
    else
      merged[name] = value;
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int Decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const Environment& env, const std::string& outPath,
             const std::string& errPath, int passFd) {
  // Everything execvpe needs is made before the fork: the child only makes
  // system calls.
  std::vector<std::string> args = argv, envStrings = Merged(env);
  std::vector<char*> argp = Pointers(args), envp = Pointers(envStrings);
  const std::string err = errPath.empty() ? outPath : errPath;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(125);  // the test died before the line above
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = err == outPath ? out : open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0 || errFd < 0) _exit(126);
    if (passFd == 3)
      fcntl(3, F_SETFD, 0);
    else if (passFd >= 0)
      dup2(passFd, 3);  // the copy is not closed on exec
    dup2(in, 0);
    dup2(out, 1);
    dup2(errFd, 2);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  m_nPid = pid;
}

Child::~Child() {
  Stop();
}

Child::Child(Child&& other) noexcept : m_nPid(other.m_nPid), m_nStatus(other.m_nStatus) {
  other.m_nPid = -1;
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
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
  if (r == m_nPid) m_nStatus = Decode(status);
  m_nPid = -1;
  return false;
}

int Child::Wait(int timeoutMs) {
  if (!WaitUntil([this] { return !Running(); }, timeoutMs)) return -1;
  return m_nStatus;
}

int Child::Stop(int graceMs) {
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ToolResult RunTool(const std::vector<std::string>& argv, const Environment& env, const std::string& folder,
                   int timeoutMs) {
  const std::string base = folder + "/tool-" + std::to_string(getpid());
  ToolResult result;
  {
    // Untranslated output, for the checks that read it.
    Environment plain = env;
    plain.emplace("LC_ALL", "C");
    Child child(argv, plain, base + ".out", base + ".err");
    result.status = child.Wait(timeoutMs);
    if (result.status == -1) child.Stop(0);
  }
  result.out = ReadAll(base + ".out");
  result.err = ReadAll(base + ".err");
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
  return result;
}

}  // namespace desktop
