/*
 * Builds and runs the launcher under test. MakeBundle copies the built launcher, and optionally an
 * engine library, into a Game.app layout. ChildFor turns RunOptions into child options with a
 * fixed environment rooted at the test's home. InFiles or the terminal settings then choose where
 * the child's streams go, and Outcome copies the testsupport child result into a RunResult.
 * Helpers for a fake X display socket, polling for files and splitting the test engine's
 * tab-separated records sit alongside.
 */
#include "LauncherHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// Opened in binary mode, so a trailing carriage return stays in the line. A missing file gives an
// empty vector because the getline loop never runs.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void WriteFile(const std::string& path, const std::string& text) {
  testsupport::WriteFile(path, text);
}

// Sets the mode to 0755, so the script can be executed directly by path or found on PATH.
void WriteProgram(const std::string& path, const std::string& script) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, script);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// Uses symlink_status rather than status, so a dangling symlink still counts as present. The
// error_code overload keeps an unreadable path from throwing, and it reports false instead.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Overwrites existing files, so the same root can be assembled again. With an empty engine,
// Resources holds no library.
Bundle MakeBundle(const std::string& root, const std::string& exeName, const std::string& engine) {
  Bundle b;
  b.root = root;
  const fs::path contents = fs::path(root) / "Game.app" / "Contents";
  fs::create_directories(contents / "MacOS");
  fs::create_directories(contents / "Resources");
  b.exe = (contents / "MacOS" / exeName).string();
  b.resources = (contents / "Resources").string();
  fs::copy_file(LauncherPath(), b.exe, fs::copy_options::overwrite_existing);
  if (!engine.empty())
    fs::copy_file(engine, contents / "Resources" / "corvanec.dylib", fs::copy_options::overwrite_existing);
  return b;
}

namespace {

// The base environment with the caller's additions.
std::map<std::string, std::string> Environment(const RunOptions& options) {
  // The fixed entries come first, then the listed variables only if this process has them set.
  // options.env is applied last, so it wins over both. An empty value erases the key: {"HOME", ""}
  // leaves the child with no HOME at all.
  std::map<std::string, std::string> env;
  env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  env["HOME"] = options.home;
  env["SDL_VIDEODRIVER"] = "dummy";
  env["SDL_AUDIODRIVER"] = "dummy";
  env["QMW_PREFS_ALL_USERS_DIR"] = options.home + "/all-users-prefs";
  // The running copy's socket: a runtime folder of the test's own.
  env["XDG_RUNTIME_DIR"] = options.home + "/run";
  // Sanitizer options, and the choice of SDL library with the probe that
  // reports it (cmake/Sdl12Compat.cmake).
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "LD_LIBRARY_PATH",
                           "LD_PRELOAD", "GAMESHELL_SDL_EVIDENCE"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  for (const auto& [k, v] : options.env) {
    if (v.empty())
      env.erase(k);
    else
      env[k] = v;
  }
  return env;
}

void MakeRuntimeFolder(const std::string& home) {
  // The mkdir result is ignored, so an already existing folder is fine. An empty home is skipped
  // rather than creating "/run" at the root.
  if (!home.empty()) mkdir((home + "/run").c_str(), 0700);
}

// Shared by every run path. With inheritEnvironment false, only the map from Environment reaches
// the child. The runtime folder is made first, so XDG_RUNTIME_DIR points at a real directory.
testsupport::ChildOptions ChildFor(const std::string& exe, const RunOptions& options) {
  MakeRuntimeFolder(options.home);
  testsupport::ChildOptions child;
  child.program = exe;
  child.argv = options.argv;
  child.inheritEnvironment = false;
  child.env = Environment(options);
  child.cwd = options.cwd.empty() ? options.home : options.cwd;
  child.timeoutMs = options.timeoutMs;
  return child;
}

// Without a controlling terminal (a session of its own): dialogs fall back to
// standard error.
testsupport::ChildOptions InFiles(testsupport::ChildOptions child, const std::string& outPath,
                                  const std::string& errPath) {
  child.streams = testsupport::ChildOptions::Streams::kFiles;
  child.outPath = outPath;
  child.errPath = errPath;
  return child;
}

RunResult Outcome(const testsupport::ChildResult& run) {
  RunResult result;
  result.exitStatus = run.exitStatus;
  result.signal = run.signal;
  result.timedOut = run.timedOut;
  result.out = run.out;
  result.err = run.err;
  return result;
}

}  // namespace

int StartLauncher(const std::string& exe, const RunOptions& options, const std::string& outPath,
                  const std::string& errPath) {
  return testsupport::StartChild(InFiles(ChildFor(exe, options), outPath, errPath));
}

// Only the stream mode, the paths and the timeout are filled in. The paths should match the ones
// given to StartLauncher for this pid.
RunResult WaitLauncher(int pid, int timeoutMs, const std::string& outPath, const std::string& errPath) {
  testsupport::ChildOptions child = InFiles(testsupport::ChildOptions(), outPath, errPath);
  child.timeoutMs = timeoutMs;
  return Outcome(testsupport::WaitChild(pid, child));
}

// The streams go to launcher.stdout and launcher.stderr in the home folder, so consecutive runs
// with the same home reuse those two files.
RunResult RunLauncher(const std::string& exe, const RunOptions& options) {
  return Outcome(testsupport::RunChild(
      InFiles(ChildFor(exe, options), options.home + "/launcher.stdout", options.home + "/launcher.stderr")));
}

RunResult RunLauncherOnTerminal(const std::string& exe, const RunOptions& options,
                                const std::vector<TerminalAnswer>& answers) {
  testsupport::ChildOptions child = ChildFor(exe, options);
  child.streams = testsupport::ChildOptions::Streams::kTerminal;
  child.answers = answers;
  return Outcome(testsupport::RunChild(child));
}

FakeX11Display::FakeX11Display(bool accepting) {
  // The search starts at 5000 plus pid modulo 1000 and scans up to 6999. For pid 12345 it starts
  // at 5345, so parallel test processes tend to begin at different numbers. If socket() fails or
  // no number binds, fd_ and number_ stay -1.
  for (int n = 5000 + getpid() % 1000; n < 7000; ++n) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // The leading NUL byte puts the name in the abstract namespace, so no file is created. A name
    // already bound by another process makes bind fail, and the next number is tried.
    const std::string name = std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(n);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    // The length counts exactly the name's bytes, with no terminator. For number 5345 the name is
    // 1 + 16 + 4 = 21 bytes past sun_path's offset.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    // In non-accepting mode the socket is bound but never listened on. The name is held, but
    // connections are refused.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        (!accepting || listen(fd, 64) == 0)) {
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

// Polls every 5 ms against a steady clock. A timeout of zero or less returns false without
// checking once.
bool WaitForFile(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string DataFolder(const std::string& home, const std::string& longName) {
  return home + "/Library/Application Support/Quillmarsh/" + longName + "/";
}

// Each tab starts a new field, so "a\tb\t" gives {"a", "b", ""} and an empty line gives {""}. A
// missing file gives no records.
Records ReadRecords(const std::string& path) {
  Records records;
  for (const std::string& line : ReadLines(path)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    records.push_back(fields);
  }
  return records;
}

// Empty records are skipped, so r[0] is never read out of range. Matching records keep their file
// order.
Records Only(const Records& records, const std::string& kind) {
  Records out;
  for (const auto& r : records)
    if (!r.empty() && r[0] == kind) out.push_back(r);
  return out;
}

}  // namespace harness
