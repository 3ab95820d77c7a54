#include "BundleRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bundle {

fs::path BuiltBundle() {
  // The environment wins, so that a test binary can be pointed at another
  // build; the build folder it was made in is the fallback.
  const char* dir = std::getenv("GAMESHELL_BINARY_DIR");
  return fs::path(dir && *dir ? dir : SAMPLEGAME_BINARY_DIR) / "SampleGame.app";
}

fs::path CopyBundle(const fs::path& into) {
  fs::path copy = into / "SampleGame.app";
  fs::copy(BuiltBundle(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return copy;
}

fs::path Executable(const fs::path& bundle) {
  return bundle / "Contents" / "MacOS" / "SampleGame";
}
fs::path Resources(const fs::path& bundle) {
  return bundle / "Contents" / "Resources";
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// The child's environment: ours, with `env` applied.
std::vector<std::string> Environment(const std::map<std::string, std::string>& env) {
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

[[noreturn]] void Exec(const fs::path& bundle, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  std::string exe = Executable(bundle).string();
  std::vector<char*> argv{exe.data()};
  std::vector<std::string> argsCopy = args;
  for (auto& a : argsCopy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  std::vector<char*> envp;
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(exe.c_str(), argv.data(), envp.data());
  _exit(127);
}

// Collects the child's output from `fd` until it exits or time runs out,
// signalling it on the way when asked to.
Result Collect(pid_t pid, int fd, int timeoutSeconds, int signalNumber = 0, double afterSeconds = 0) {
  Result result;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(timeoutSeconds);
  const auto signalAt = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(afterSeconds));
  bool open = true;
  int status = 0;
  for (;;) {
    if (open) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0)
          result.output.append(chunk, static_cast<size_t>(n));
        else
          open = false;  // end of output (or EIO once a terminal's last user is gone)
      }
    } else {
      usleep(20000);
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (signalNumber != 0 && std::chrono::steady_clock::now() >= signalAt) {
      kill(pid, signalNumber);
      signalNumber = 0;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  if (!result.timedOut && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  close(fd);
  return result;
}

}  // namespace

Result Run(const fs::path& bundle, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, int timeoutSeconds) {
  return RunAndSignal(bundle, args, env, 0, 0, timeoutSeconds);
}

Result RunAndSignal(const fs::path& bundle, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int signalNumber, double afterSeconds,
                    int timeoutSeconds) {
  std::vector<std::string> envList = Environment(env);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    setsid();
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    Exec(bundle, args, envList);
  }
  close(pipeFds[1]);
  return Collect(pid, pipeFds[0], timeoutSeconds, signalNumber, afterSeconds);
}

Result RunOnTerminal(const fs::path& bundle, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& typed,
                     int timeoutSeconds) {
  std::vector<std::string> envList = Environment(env);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) Exec(bundle, args, envList);
  // Typed ahead: the terminal keeps the lines until the program reads them.
  if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) {
    kill(pid, SIGKILL);
  }
  return Collect(pid, master, timeoutSeconds);
}

}  // namespace bundle
