/*
 * Builds a throwaway app bundle and runs the launcher in it as a child process, so tests can watch
 * what a real start does. MakeBundle copies the launcher to Game.app/Contents/MacOS and an engine
 * into Resources as corvanec.dylib. StartLauncher then WaitLauncher, or RunLauncher for both, run
 * it with a fixed environment and its output sent to files. RunLauncherOnTerminal runs it on a
 * pseudo-terminal and types answers to its prompts. The other helpers read and write files, poll
 * for files, hold a listening fake X11 display socket and split the engine's tab-separated record
 * files into fields.
 */
#include "LauncherHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace harness {

std::string LauncherPath() {
  return GAMESHELL_LAUNCHER_PATH;
}
std::string TestEnginePath() {
  return GAMESHELL_TEST_ENGINE_PATH;
}
std::string TestEngineWithoutSendIpcPath() {
  return GAMESHELL_TEST_ENGINE_NOSENDIPC_PATH;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it apart from an
// empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void WriteProgram(const std::string& path, const std::string& script) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, script);
  // Mode 0755, so the launcher can run the written script as a program.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status counts a dangling symlink as present, and the error_code overload returns false
  // instead of throwing.
  return fs::exists(fs::symlink_status(path, ec));
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "gameshell-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the XXXXXX in place, so it needs this writable copy; if it fails, path_ stays
  // empty and the destructor removes nothing.
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

Bundle MakeBundle(const std::string& root, const std::string& exeName, const std::string& engine) {
  Bundle b;
  b.root = root;
  const fs::path contents = fs::path(root) / "Game.app" / "Contents";
  fs::create_directories(contents / "MacOS");
  fs::create_directories(contents / "Resources");
  b.exe = (contents / "MacOS" / exeName).string();
  b.resources = (contents / "Resources").string();
  fs::copy_file(LauncherPath(), b.exe, fs::copy_options::overwrite_existing);
  // An empty engine path leaves Resources without corvanec.dylib, giving a launcher whose engine
  // is missing.
  if (!engine.empty())
    fs::copy_file(engine, contents / "Resources" / "corvanec.dylib", fs::copy_options::overwrite_existing);
  return b;
}

namespace {

std::vector<std::string> Environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  // The child gets a small fixed environment rather than the test's own, and SDL's dummy drivers
  // let it run with no display or sound device.
  env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = options.home;
  env["SDL_VIDEODRIVER"] = "dummy";
  env["SDL_AUDIODRIVER"] = "dummy";
  env["QMW_PREFS_ALL_USERS_DIR"] = options.home + "/all-users-prefs";
  // What the children run with: the sanitizers' options and the libraries
  // chosen for this run.
  for (const char* name :
       {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "LD_LIBRARY_PATH"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  // Test variables are applied last and win; an empty value removes the name, e.g.
  // {"SDL_VIDEODRIVER", ""} drops the dummy driver.
  for (const auto& [k, v] : options.env) {
    if (v.empty())
      env.erase(k);
    else
      env[k] = v;
  }
  std::vector<std::string> out;
  // The map keeps each name once and in sorted order.
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// The null-terminated pointer array execve takes, over strings that must
// outlive it.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  // The pointers aim into the strings' own buffers, so the strings must not be resized or moved
  // while the array is in use.
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Everything execve needs, made before the fork so that the child only makes
// system calls.
class LauncherExec {
 public:
  // Members are built in declaration order, so envStrings_ and argStrings_ already hold their
  // strings when envp_ and argv_ take pointers into them.
  LauncherExec(const std::string& exe, const RunOptions& options)
      : exe_(exe),
        envStrings_(Environment(options)),
        argStrings_(options.argv),
        envp_(CStrings(envStrings_)),
        argv_(CStrings(argStrings_)),
        cwd_(options.cwd.empty() ? options.home : options.cwd) {}
  LauncherExec(const LauncherExec&) = delete;  // the pointer arrays point into this object
  LauncherExec& operator=(const LauncherExec&) = delete;

  // In the child: the launcher with no signal blocked, in its folder.
  [[noreturn]] void Exec() const {
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives both fork and execve, so a signal blocked in the test process would
    // otherwise stay blocked in the launcher.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Exit status 126 means the folder or a redirection failed, and 127 means execve failed, so
    // these show up in RunResult.exitStatus.
    if (chdir(cwd_.c_str()) != 0) _exit(126);
    execve(exe_.c_str(), argv_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::string exe_;
  std::vector<std::string> envStrings_, argStrings_;
  std::vector<char*> envp_, argv_;
  std::string cwd_;
};

}  // namespace

int StartLauncher(const std::string& exe, const RunOptions& options, const std::string& outPath,
                  const std::string& errPath) {
  const LauncherExec launcher(exe, options);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: dialogs fall back to standard error
    // Standard input reads from /dev/null, and both output files are truncated for each run; any
    // failed open ends the child with 126 before exec.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    launcher.Exec();
  }
  return pid;
}

RunResult WaitLauncher(int pid, int timeoutMs, const std::string& outPath, const std::string& errPath) {
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // WNOHANG polls every 5 ms until the child has ended or the deadline has passed.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // After setsid the child leads its own process group, so -pid also kills the processes it
      // started; the blocking waitpid then reaps the child.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

RunResult RunLauncher(const std::string& exe, const RunOptions& options) {
  // Both files sit in the run's home folder and are overwritten by each run.
  const std::string outPath = options.home + "/launcher.stdout";
  const std::string errPath = options.home + "/launcher.stderr";
  const int pid = StartLauncher(exe, options, outPath, errPath);
  return WaitLauncher(pid, options.timeoutMs, outPath, errPath);
}

RunResult RunLauncherOnTerminal(const std::string& exe, const RunOptions& options,
                                const std::vector<TerminalAnswer>& answers) {
  const LauncherExec launcher(exe, options);
  int master = -1;
  // forkpty gives the child a new session whose controlling terminal and standard streams are the
  // pseudo-terminal, so its prompts arrive on master.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) launcher.Exec();
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  size_t next = 0;
  size_t searchFrom = 0;
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd p{master, POLLIN, 0};
    // The 20 ms poll timeout keeps each turn short, so the exit check and the deadline check still
    // run while the child prints nothing.
    if (poll(&p, 1, 20) > 0) {
      char buffer[512];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
    }
    if (next < answers.size()) {
      // Answers go out in order, and each prompt is searched only after the previous match; with
      // two answers for "? ", the second waits for a later "? " in the output.
      const size_t at = result.out.find(answers[next].prompt, searchFrom);
      if (at != std::string::npos) {
        searchFrom = at + answers[next].prompt.size();
        if (write(master, answers[next].answer.data(), answers[next].answer.size()) < 0) break;
        ++next;
      }
    }
    if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (!exited && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      exited = true;
    }
  }
  close(master);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

FakeX11Display::FakeX11Display() {
  // Tries display numbers from 5000 plus pid mod 1000 up to 6999; for pid 12345 it starts at 5345,
  // which makes clashes between parallel test processes less likely.
  for (int n = 5000 + getpid() % 1000; n < 7000; ++n) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // The leading NUL makes this an abstract socket, so it creates no file and disappears when fd_
    // is closed.
    const std::string name = std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(n);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    // An abstract name has no terminator, so the length covers exactly the name's bytes.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 64) == 0) {
      fd_ = fd;
      number_ = n;
      return;
    }
    close(fd);
  }
}

FakeX11Display::~FakeX11Display() {
  if (fd_ >= 0) close(fd_);
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string DataFolder(const std::string& home, const std::string& longName) {
  // The trailing slash lets callers append a file name, e.g. "Game.txt".
  return home + "/Library/Application Support/Quillmarsh/" + longName + "/";
}

std::vector<std::vector<std::string>> ReadRecords(const std::string& path) {
  std::vector<std::vector<std::string>> records;
  for (const std::string& line : ReadLines(path)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      // Splits at every tab and keeps empty fields; "zplRun\t0" gives {"zplRun", "0"}, and an
      // empty line gives one empty field.
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    records.push_back(fields);
  }
  return records;
}

}  // namespace harness
