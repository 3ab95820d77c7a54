#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The programs a desktop test starts beside the code under test: servers,
// recorders and the small X and sound tools the checks ask.
namespace desktop {

// Changes to an environment: a value replaces a variable, an empty value
// removes it.
using Environment = std::map<std::string, std::string>;

// A program running in a process group of its own.  It is stopped when the
// object goes, and sent SIGTERM by the kernel if the test process dies first,
// so a crashed or killed test leaves no server behind.
class Child {
 public:
  Child() = default;
  // argv[0] is looked up on PATH.  The environment is this process's with
  // `env` applied.  Standard input is /dev/null; standard output goes to
  // `outPath` and standard error to `errPath` (the same file when empty).
  // `passFd`, when not -1, becomes the child's descriptor 3.
  Child(const std::vector<std::string>& argv, const Environment& env, const std::string& outPath,
        const std::string& errPath = std::string(), int passFd = -1);
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_nPid; }
  bool Running();
  // Waits for the exit; its status, 128 + the signal that ended it, or -1
  // when the time ran out (the child then still runs).
  int Wait(int timeoutMs);
  // SIGTERM, then SIGKILL to the group once `graceMs` have passed; the
  // status as for Wait.
  int Stop(int graceMs = 3000);

 private:
  pid_t m_nPid = -1;
  int m_nStatus = -1;
};

struct ToolResult {
  int status = -1;  // as Child::Wait
  std::string out;  // standard output
  std::string err;
};

// Runs a short-lived tool to its end, at most `timeoutMs`, in the C locale
// unless `env` names one; the scratch files for its output go into `folder`.
ToolResult RunTool(const std::vector<std::string>& argv, const Environment& env, const std::string& folder,
                   int timeoutMs = 10000);

// CPU seconds (user and system) a running process has used so far, or -1.
double CpuSeconds(pid_t pid);

// Polls `ready` every 20 ms until it holds or `timeoutMs` pass.
template <typename Ready>
bool WaitUntil(Ready ready, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace desktop
