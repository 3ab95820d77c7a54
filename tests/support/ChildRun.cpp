/*
 * Runs a program, or a function, in a forked child and gathers its output, exit status or signal
 * within a timeout. Start builds the environment and argument arrays, opens a Plumbing for the
 * chosen stream mode before the fork, and in the child redirects the streams, clears the signal
 * mask and execs. The parent closes the child's ends and passes the pid to Collect, which reads
 * the streams, types prompted answers, sends an optional signal and kills the child's process
 * group at the deadline. StartChild and WaitChild split this in two for file output; the function
 * overload of RunChild runs body instead of exec.
 */
#include "support/ChildRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/FileText.h"

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using Streams = ChildOptions::Streams;

// Inherited variables come first, then unset removes names, then env overrides; the map keeps one
// entry per name, sorted. Entries of environ without '=' are dropped.
std::vector<std::string> Environment(const ChildOptions& options) {
  std::map<std::string, std::string> merged;
  if (options.inheritEnvironment) {
    for (char** e = environ; *e != nullptr; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq != nullptr) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
  }
  for (const std::string& name : options.unset) merged.erase(name);
  for (const auto& [name, value] : options.env) merged[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

// The null-terminated pointer array execve takes, over strings that must
// outlive it.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  // The pointers point into `strings`, so that vector must not change or be destroyed before
  // execve.
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The child's ends of its standard streams, made before the fork.
struct Plumbing {
  int master = -1;  // terminal
  int outRead = -1, outWrite = -1;
  int errRead = -1, errWrite = -1;
  int devNull = -1;

  bool Open(const ChildOptions& options) {
    const Streams streams = options.streams;
    if (streams == Streams::kFiles) {
      // In file mode stdout goes to outPath; with no errPath, ChildSide sends stderr to the same
      // file.
      outWrite = open(options.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (!options.errPath.empty())
        errWrite = open(options.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    // forkpty gives the child the terminal for all three streams, so no /dev/null or pipes are
    // opened.
    if (streams == Streams::kTerminal) return true;  // forkpty makes it
    devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (streams == Streams::kFiles)
      return devNull >= 0 && outWrite >= 0 && (options.errPath.empty() || errWrite >= 0);
    int fds[2];
    // O_CLOEXEC keeps these ends out of the exec'd program; the dup2 copies made in ChildSide do
    // not carry it.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    outRead = fds[0];
    outWrite = fds[1];
    if (streams == Streams::kSeparate) {
      if (pipe2(fds, O_CLOEXEC) != 0) return false;
      errRead = fds[0];
      errWrite = fds[1];
    }
    return devNull >= 0;
  }
  // In the child: a session of its own (no terminal) and the pipes as its
  // streams.  dup2 clears close-on-exec on the copies.
  void ChildSide(Streams streams) const {
    if (streams == Streams::kTerminal) return;
    // As a session leader the child is also a group leader, so kill(-pid) in Collect reaches its
    // descendants.
    setsid();
    dup2(devNull, 0);
    dup2(outWrite, 1);
    dup2(streams == Streams::kMerged || errWrite < 0 ? outWrite : errWrite, 2);
  }
  void CloseChildEnds() {
    // Run in the parent after the fork, so a read end sees end-of-file once the child and anything
    // it started have closed theirs.
    for (int* fd : {&outWrite, &errWrite, &devNull}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
  void CloseAll() {
    CloseChildEnds();
    for (int* fd : {&master, &outRead, &errRead}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
};

pid_t Fork(Streams streams, Plumbing& plumbing) {
  if (streams == Streams::kTerminal) return forkpty(&plumbing.master, nullptr, nullptr, nullptr);
  return fork();
}

// Reads what is there on `fd` into `to`; false at its end.
bool ReadSome(int fd, std::string& to) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) to.append(buffer, static_cast<size_t>(n));
  return n > 0;
}

ChildResult Collect(pid_t pid, Plumbing& plumbing, const ChildOptions& options) {
  ChildResult result;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(options.timeoutMs);
  const auto signalAt = start + std::chrono::milliseconds(options.signalAfterMs);
  const int outFd = options.streams == Streams::kTerminal ? plumbing.master : plumbing.outRead;
  const int errFd = plumbing.errRead;
  bool outOpen = outFd >= 0, errOpen = errFd >= 0;
  int pendingSignal = options.signal;
  size_t nextAnswer = 0, searchFrom = 0;
  int status = 0;
  bool exited = false;

  if (!options.typedAhead.empty()) {
    // The terminal keeps the lines until the program reads them.
    if (write(outFd, options.typedAhead.data(), options.typedAhead.size()) < 0) kill(pid, SIGKILL);
  }
  auto readAvailable = [&](int waitMs) {
    // poll skips negative descriptors, so a stream that has ended drops out; false on timeout or
    // error.
    pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
    if (poll(fds, 2, waitMs) <= 0) return false;
    // End of output, or EIO once a terminal's last user is gone.
    if (fds[0].revents != 0 && !ReadSome(outFd, result.out)) outOpen = false;
    if (fds[1].revents != 0 && !ReadSome(errFd, result.err)) errOpen = false;
    return true;
  };

  while (!exited) {
    if (outOpen || errOpen)
      readAvailable(20);
    else
      usleep(20000);
    // Answers go out in order; searchFrom moves past each matched prompt, so two answers to the
    // same prompt need it printed twice.
    if (nextAnswer < options.answers.size()) {
      const TerminalAnswer& next = options.answers[nextAnswer];
      const size_t at = result.out.find(next.prompt, searchFrom);
      if (at != std::string::npos) {
        searchFrom = at + next.prompt.size();
        if (write(outFd, next.answer.data(), next.answer.size()) < 0) kill(pid, SIGKILL);
        ++nextAnswer;
      }
    }
    // The child's exit is checked first, then the one-time signal at signalAt, then the deadline.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
    } else if (pendingSignal != 0 && Clock::now() >= signalAt) {
      kill(pid, pendingSignal);
      pendingSignal = 0;
    } else if (Clock::now() > deadline) {
      // SIGKILL goes to the child's process group and to the child itself, then waitpid reaps it.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      exited = true;
    }
  }
  // What the child wrote just before it ended; a process it left behind may
  // hold the streams open, so stop once they are quiet.
  while ((outOpen || errOpen) && Clock::now() < deadline && readAvailable(50)) {
  }
  plumbing.CloseAll();
  if (options.streams == Streams::kFiles) {
    result.out = ReadFile(options.outPath);
    if (!options.errPath.empty()) result.err = ReadFile(options.errPath);
  }
  // exitStatus keeps ChildResult's default after a timeout or a death by signal.
  if (!result.timedOut && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Starts the program; its process id, or -1 with the plumbing closed.
pid_t Start(const ChildOptions& options, Plumbing& plumbing) {
  std::vector<std::string> envStrings = Environment(options);
  std::vector<std::string> argStrings = options.argv;
  const std::vector<char*> envp = CStrings(envStrings);
  const std::vector<char*> argv = CStrings(argStrings);
  if (!plumbing.Open(options)) {
    plumbing.CloseAll();
    return -1;
  }
  // Recorded before the fork, so the child can see the parent already gone: a death signal set
  // after that would never arrive.
  const pid_t parent = getpid();
  const pid_t pid = Fork(options.streams, plumbing);
  if (pid < 0) {
    plumbing.CloseAll();
    return -1;
  }
  if (pid == 0) {
    if (options.endsWithTest) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(125);  // the test ended before the line above
    }
    plumbing.ChildSide(options.streams);
    // Descriptor 3 itself only needs close-on-exec cleared; any other is copied to 3.
    if (options.passFd == 3)
      fcntl(3, F_SETFD, 0);
    else if (options.passFd >= 0)
      dup2(options.passFd, 3);  // the copy is not closed on exec
    sigset_t none;
    sigemptyset(&none);
    // The blocked-signal mask survives exec, so it is emptied for the new program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // 126 means chdir failed, 127 that exec failed, 125 that the test was gone.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execvpe(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  plumbing.CloseChildEnds();
  return pid;
}

}  // namespace

ChildResult RunChild(const ChildOptions& options) {
  Plumbing plumbing;
  const pid_t pid = Start(options, plumbing);
  if (pid < 0) return {};
  return Collect(pid, plumbing, options);
}

int StartChild(const ChildOptions& options) {
  // Only file mode works here, because every parent end is closed at once and the output is read
  // from the files by WaitChild.
  if (options.streams != ChildOptions::Streams::kFiles) return -1;
  Plumbing plumbing;
  const pid_t pid = Start(options, plumbing);
  plumbing.CloseAll();
  return pid;
}

ChildResult WaitChild(int pid, const ChildOptions& options) {
  Plumbing none;
  return Collect(pid, none, options);
}

ChildResult RunChild(const ChildOptions& options, const std::function<int()>& body) {
  Plumbing plumbing;
  if (!plumbing.Open(options)) {
    plumbing.CloseAll();
    return {};
  }
  const pid_t pid = Fork(options.streams, plumbing);
  if (pid < 0) {
    plumbing.CloseAll();
    return {};
  }
  if (pid == 0) {
    plumbing.ChildSide(options.streams);
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    // _exit skips the parent's atexit handlers and stdio buffers copied by the fork; the
    // environment is changed in place since nothing is exec'd.
    _exit(body());
  }
  plumbing.CloseChildEnds();
  return Collect(pid, plumbing, options);
}

}  // namespace testsupport
