#pragma once

// End-to-end harness for the launcher: a temporary HOME, a bundle
// Game.app/Contents/MacOS/<name> with the real launcher and
// Contents/Resources/corvanec.dylib, and a way to run it headless, without a
// controlling terminal and without a desktop, collecting its exit, its
// standard streams and the test engine's records.
//
// Paths of the built launcher and engines come from compile definitions the
// harness target sets (GAMESHELL_LAUNCHER_PATH, GAMESHELL_TEST_ENGINE_PATH,
// GAMESHELL_TEST_ENGINE_NOSENDIPC_PATH).

#include <map>
#include <string>
#include <vector>

#include "support/ChildRun.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"

namespace harness {

std::string LauncherPath();
std::string TestEnginePath();
std::string TestEngineWithoutSendIpcPath();

using testsupport::ReadFile;
std::vector<std::string> ReadLines(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// Writes an executable stand-in program (a script), creating its folder.
void WriteProgram(const std::string& path, const std::string& script);
bool Exists(const std::string& path);

// A fresh folder under the system's temporary folder, removed with its
// contents at the end.
class TempDir : public testsupport::ScratchFolder {
 public:
  TempDir() : ScratchFolder("gameshell") {}
};

struct Bundle {
  std::string root;       // folder holding Game.app
  std::string exe;        // .../Game.app/Contents/MacOS/<name>
  std::string resources;  // .../Game.app/Contents/Resources
};

// Assembles a bundle under `root`.  `engine` is copied as
// Resources/corvanec.dylib unless empty.
Bundle MakeBundle(const std::string& root, const std::string& exeName, const std::string& engine);

struct RunResult {
  int exitStatus = -1;  // when it exited
  int signal = 0;       // when a signal ended it
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> argv;           // argv[0] included; may be empty
  std::map<std::string, std::string> env;  // added to the base environment; "" removes
  std::string home;                        // HOME and the preferences folders
  std::string cwd;                         // empty: home
  int timeoutMs = 30000;
};

// The base environment: PATH, HOME, dummy SDL drivers, the preference folders
// under home, XDG_RUNTIME_DIR = home/run (made, mode 0700), sanitizer options,
// the SDL library choice; no DISPLAY or WAYLAND_DISPLAY.
RunResult RunLauncher(const std::string& exe, const RunOptions& options);

// Starts the launcher without waiting; returns its process id.
int StartLauncher(const std::string& exe, const RunOptions& options, const std::string& outPath,
                  const std::string& errPath);
RunResult WaitLauncher(int pid, int timeoutMs, const std::string& outPath, const std::string& errPath);

// Runs the launcher with a new pseudo-terminal as its controlling terminal
// (no desktop), so its questions are asked there.  Each time the screen shows
// the next prompt of `answers` (a text to wait for, the line to type), the
// answer is typed.  out holds everything shown on the terminal.
using testsupport::TerminalAnswer;
RunResult RunLauncherOnTerminal(const std::string& exe, const RunOptions& options,
                                const std::vector<TerminalAnswer>& answers);

// A stand-in X display: a listening socket in the abstract namespace where an
// X server's would be, so that DISPLAY counts as reachable.  Nothing answers
// on it; pair it with a dialog-program stand-in.  Made not accepting, it is
// the socket of a server that is gone: the name stays taken, so no other
// test's display gets the number, and every connection is refused.
class FakeX11Display {
 public:
  explicit FakeX11Display(bool accepting = true);
  ~FakeX11Display();
  FakeX11Display(const FakeX11Display&) = delete;
  FakeX11Display& operator=(const FakeX11Display&) = delete;
  std::string display() const { return ":" + std::to_string(number_); }

 private:
  int fd_ = -1;
  int number_ = -1;
};

// Waits until a file exists; false after the timeout.
bool WaitForFile(const std::string& path, int timeoutMs);

// The data folder the launcher picks for a long name under a home folder,
// ending in "/".
std::string DataFolder(const std::string& home, const std::string& longName);

// The test engine's records, split at tabs; the first field names the kind.
using Records = std::vector<std::vector<std::string>>;
Records ReadRecords(const std::string& path);

// The records of one kind, in order.
Records Only(const Records& records, const std::string& kind);

}  // namespace harness
