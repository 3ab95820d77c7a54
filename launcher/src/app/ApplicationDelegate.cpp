#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Bootstrap.h"
#include "launcher/HostServices.h"
#include "run/ThisLaunch.h"

void MakeOpenFileMessage(const appshell::UString& fileName, char (&out)[256]) {
  static const size_t kMaxPath = 246;
  const std::string path = appshell::Utf8FromUString(fileName);
  const size_t length = path.size() < kMaxPath ? path.size() : kMaxPath;
  std::memcpy(out, "OpenFile|", 9);
  std::memcpy(out + 9, path.data(), length);
  out[9 + length] = '\0';
}

namespace {

// SendIPC holds only the newest message until an engine exists, so the
// documents opened before launching finished are also kept in full.
bool s_launched = false;

}  // namespace

bool SDLMain::applicationOpenFile(const appshell::UString& fileName) {
  char message[256];
  MakeOpenFileMessage(fileName, message);
  if (!s_launched) AddDocumentOfThisLaunch(message);
  SendIPC(message);
  return true;
}

// The run sequence sets the working directory itself (SetPath).
void SDLMain::setupWorkingDirectory(bool) {}

void SDLMain::applicationDidFinishLaunching() {
  s_launched = true;
  setupWorkingDirectory(gFinderLaunch != 0);
  const int status = SDL_main(gArgc, gArgv);
  std::exit(status);
}
