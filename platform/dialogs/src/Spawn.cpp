/*
 * Finds helper programs on PATH, launches them with posix_spawn and reaps them. FindOnPath walks
 * PATH entry by entry. Spawn builds a null-terminated argv, redirects the child's standard streams
 * and resets its signal state. WaitForExit turns the wait status into an exit code. The shown
 * callers pass FindOnPath's result to Spawn and the returned pid to WaitForExit.
 */
#include "Spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace dialogs {

std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || program == nullptr || *program == '\0') return std::string();
  std::string dirs(path);
  size_t start = 0;
  // The <= lets a trailing colon yield one last empty entry, and an empty entry means the current
  // folder; for PATH "/bin:" the candidates are /bin/prog, then ./prog.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

pid_t Spawn(const std::string& path, const std::vector<std::string>& args, bool quiet, bool detached) {
  std::vector<char*> argv;
  // posix_spawn takes char* const[] but does not write through it; the pointers stay valid while
  // args lives.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so these three are reset to their default action for
  // the child to respond to them.
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (detached) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn reports failure through its return value, not through errno.
  return rc == 0 ? pid : -1;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    // EINTR restarts the wait; any other error, such as a child already reaped, gives -1.
    if (r < 0 && errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dialogs
