/*
 * Finds the SampleGame.app the build produced, copies it into a test's folder, derives the
 * launcher and resource paths inside it, and starts a program as a child process through
 * testsupport::RunChild. Run, RunAndSignal and RunProgram all funnel into RunProgramAndSignal,
 * which captures standard output and error as one text. RunOnTerminal builds the same options but
 * puts the child on a pseudo-terminal with text typed ahead. Options turns the caller's
 * environment map into set and unset lists, and Outcome copies the child's status, timeout flag
 * and text into a Result.
 */
#include "BundleRun.h"

#include "support/ChildRun.h"

namespace bundle {

fs::path BuiltBundle() {
  // The environment wins, so that a test binary can be pointed at another
  // build; the build folder it was made in is the fallback.
  const char* dir = std::getenv("GAMESHELL_BINARY_DIR");
  // A variable that is set but empty counts as unset, so GAMESHELL_BINARY_DIR="" also falls back
  // to the build folder.
  return fs::path(dir && *dir ? dir : SAMPLEGAME_BINARY_DIR) / "SampleGame.app";
}

fs::path CopyBundle(const fs::path& into) {
  fs::path copy = into / "SampleGame.app";
  // copy_symlinks keeps links inside the bundle as links rather than copying what they point at;
  // the throwing fs::copy overload reports any failure as an exception.
  fs::copy(BuiltBundle(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return copy;
}

fs::path Executable(const fs::path& bundle) {
  return bundle / "Contents" / "MacOS" / "SampleGame";
}
fs::path Resources(const fs::path& bundle) {
  return bundle / "Contents" / "Resources";
}

namespace {

testsupport::ChildOptions Options(const fs::path& program, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env, int timeoutSeconds) {
  testsupport::ChildOptions options;
  options.program = program.string();
  // argv[0] is the full program path, followed by the caller's arguments in order.
  options.argv.push_back(options.program);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  for (const auto& [name, value] : env) {
    // An empty value means "remove this variable", so a test cannot hand the child a variable set
    // to the empty string.
    if (value.empty())
      options.unset.push_back(name);
    else
      options.env[name] = value;
  }
  // For example, a 60-second limit becomes 60000 ms.
  options.timeoutMs = timeoutSeconds * 1000;
  return options;
}

Result Outcome(const testsupport::ChildResult& run) {
  Result result;
  result.exitStatus = run.exitStatus;
  result.timedOut = run.timedOut;
  result.output = run.out;
  return result;
}

}  // namespace

Result Run(const fs::path& bundle, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, int timeoutSeconds) {
  // Passes signal number 0 and a zero delay, with the bundle's launcher as the program.
  return RunAndSignal(bundle, args, env, 0, 0, timeoutSeconds);
}

Result RunAndSignal(const fs::path& bundle, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int signalNumber, double afterSeconds,
                    int timeoutSeconds) {
  return RunProgramAndSignal(Executable(bundle), args, env, signalNumber, afterSeconds, timeoutSeconds);
}

Result RunProgram(const fs::path& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, int timeoutSeconds) {
  return RunProgramAndSignal(program, args, env, 0, 0, timeoutSeconds);
}

Result RunProgramAndSignal(const fs::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, int signalNumber,
                           double afterSeconds, int timeoutSeconds) {
  testsupport::ChildOptions options = Options(program, args, env, timeoutSeconds);
  // Merged streams put standard output and error into the one text that Outcome copies into
  // Result::output.
  options.streams = testsupport::ChildOptions::Streams::kMerged;
  options.signal = signalNumber;
  // The delay is truncated to whole milliseconds, so 2.0 s becomes 2000 ms and 0.0015 s becomes 1
  // ms.
  options.signalAfterMs = static_cast<int>(afterSeconds * 1000);
  return Outcome(testsupport::RunChild(options));
}

Result RunOnTerminal(const fs::path& bundle, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& typed,
                     int timeoutSeconds) {
  testsupport::ChildOptions options = Options(Executable(bundle), args, env, timeoutSeconds);
  // The terminal's text becomes the output, and `typed` is queued as input from the start.
  options.streams = testsupport::ChildOptions::Streams::kTerminal;
  options.typedAhead = typed;
  return Outcome(testsupport::RunChild(options));
}

}  // namespace bundle
