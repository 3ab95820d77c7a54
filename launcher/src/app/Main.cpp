// The bundle's executable: an application object with its menu and delegate;
// the delegate runs the game when launching has finished.
#include <unistd.h>

#include <climits>
#include <memory>
#include <vector>

#include "app/Bootstrap.h"
#include "launcher/HostServices.h"
#include "run/CommandLine.h"

namespace {

// A process started without a program name (no arguments at all, or an empty
// argv[0]) still needs one to find its bundle: the executable's own path
// stands in, the other arguments stay.
char** ArgumentsWithProgramName(int* argc, char** argv) {
  if (*argc >= 1 && argv[0] != nullptr && argv[0][0] != '\0') return argv;
  static char s_path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", s_path, sizeof s_path - 1);
  s_path[n > 0 ? n : 0] = '\0';
  static std::vector<char*> s_argv;
  s_argv.assign(1, s_path);
  for (int k = 1; k < *argc; ++k) s_argv.push_back(argv[k]);
  s_argv.push_back(nullptr);
  *argc = static_cast<int>(s_argv.size()) - 1;
  return s_argv.data();
}

}  // namespace

LAUNCHER_API int main(int argc, char** argv) {
  argv = ArgumentsWithProgramName(&argc, argv);
  if (IsFinderLaunch(argc, argv)) {
    gArgc = 1;
    gFinderLaunch = 1;
  } else {
    gArgc = argc;
    gFinderLaunch = 0;
  }
  gArgv = argv;

  SDLApplication* app = SDLApplication::sharedApplication();
  auto mainMenu = std::make_unique<appshell::Menu>();
  app->setMainMenu(mainMenu.get());

  std::unique_ptr<appshell::Menu> appleMenu = MakeApplicationMenu(ApplicationName());
  appshell::Menu* appleMenuPtr = appleMenu.get();
  mainMenu->addSubmenuItem(std::move(appleMenu));
  app->setAppleMenu(appleMenuPtr);

  // The documents of a desktop launch follow its "-psn" argument; they reach
  // the delegate before launching finishes.
  if (gFinderLaunch) {
    for (int k = 2; k < argc; ++k) app->postOpenDocument(appshell::UStringFromUtf8(argv[k]));
  }

  auto delegate = std::make_unique<SDLMain>();
  app->setDelegate(delegate.get());
  app->run();
  app->setDelegate(nullptr);
  return 0;
}
