// The launcher's handling of its command line and of the texts built from it:
// the input is split at NUL bytes into argv.  The output buffers are exactly
// as large as the launcher's, on the heap, so that any overrun is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ReplaceSubString.h"
#include "log/LogFileName.h"
#include "platform/appshell/UString.h"
#include "run/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> values;
  std::string current;
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      values.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[k]));
    }
  }
  values.push_back(current);
  std::vector<char*> argv;
  for (auto& v : values) argv.push_back(v.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(values.size());

  IsFinderLaunch(argc, argv.data());
  WantsNoNativeGui(argc, argv.data());
  WantsUninstall(argc, argv.data());

  auto saved = std::make_unique<char[]>(4096);
  SaveCommandLine(argc, argv.data(), saved.get(), 4096);
  if (std::strlen(saved.get()) > 4095) __builtin_trap();
  auto message = std::make_unique<char[]>(4096);
  ComposeCommandLineMessage(argc, argv.data(), message.get(), 4096);

  auto logName = std::make_unique<char[]>(256);
  MakeLogFileName(values[0].c_str(), values.size() > 1 ? values[1].c_str() : "", logName.get(), 256);
  if (std::strlen(logName.get()) > 255) __builtin_trap();

  // Document names arrive as 16-bit strings and leave as UTF-8.
  const appshell::UString name = appshell::UStringFromUtf8(values[0]);
  const std::string back = appshell::Utf8FromUString(name);
  if (appshell::UStringFromUtf8(back) != name) __builtin_trap();
  if (size >= 2) {
    appshell::Range range{data[0] % (name.size() + 2), data[1] % (name.size() + 2)};
    const appshell::UString replaced =
        stringByReplacingRange(name, range, appshell::UStringFromUtf8(current));
    (void)replaced;
  }
  return 0;
}
