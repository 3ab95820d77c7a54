#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/ScratchFolder.h"

// Running an assembled SampleGame.app from a test: a private copy of the
// bundle, a private HOME, and the launcher started as a child process.
namespace bundle {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir : public testsupport::ScratchFolder {
 public:
  TempDir() : ScratchFolder("samplegame"), m_Path(ScratchFolder::path()) {}
  const fs::path& path() const { return m_Path; }

 private:
  fs::path m_Path;
};

// The bundle the build assembled: $GAMESHELL_BINARY_DIR/SampleGame.app.
fs::path BuiltBundle();
// Copies it under `into`; returns the copy's path.
fs::path CopyBundle(const fs::path& into);
fs::path Executable(const fs::path& bundle);
fs::path Resources(const fs::path& bundle);

struct Result {
  int exitStatus = -1;  // -1 when killed or not started
  bool timedOut = false;
  std::string output;  // standard output and error, or the terminal's text
};

// Runs the bundle's launcher with its full path as argv[0] and `args` after
// it.  The environment is this process's, with `env` set on top (an empty
// value removes the variable).  The child runs in a session of its own, so
// it has no terminal to ask questions on.
Result Run(const fs::path& bundle, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, int timeoutSeconds);

// The same, sending `signalNumber` to the child once `afterSeconds` have passed.
Result RunAndSignal(const fs::path& bundle, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int signalNumber, double afterSeconds,
                    int timeoutSeconds);

// Any program, started the same way: `program` is its path and argv[0].
Result RunProgram(const fs::path& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, int timeoutSeconds);
Result RunProgramAndSignal(const fs::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, int signalNumber,
                           double afterSeconds, int timeoutSeconds);

// The same on a pseudo-terminal, typing `typed` into it from the start.
Result RunOnTerminal(const fs::path& bundle, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& typed,
                     int timeoutSeconds);

}  // namespace bundle
