// The bundle's executable: an application object with its menu and delegate;
// the delegate runs the game when launching has finished.
#include <memory>
#include <string>
#include <vector>

#include "app/Bootstrap.h"
#include "crash/CrashReports.h"
#include "launcher/HostServices.h"
#include "platform/appshell/Bundle.h"
#include "run/CommandLine.h"
#include "run/ThisLaunch.h"
#include "services/Forwarding.h"

namespace {

// The run sequence finds the bundle from argv[0] and uses it again after it
// has changed the current folder, the restart passes included; the saved
// command line and the messages to a running copy carry it on.  So argv[0]
// becomes the full path the desktop would give (see BundleProgramPath),
// whether the program was started by a relative path, through a link, through
// PATH, or without a name at all.  The other arguments stay.
char** ArgumentsWithProgramPath(int* argc, char** argv) {
  const char* given = *argc >= 1 ? argv[0] : nullptr;
  static std::string s_path;
  s_path = appshell::BundleProgramPath(given);
  if (given != nullptr && s_path == given) return argv;
  static std::vector<char*> s_argv;
  s_argv.assign(1, &s_path[0]);
  for (int k = 1; k < *argc; ++k) s_argv.push_back(argv[k]);
  s_argv.push_back(nullptr);
  *argc = static_cast<int>(s_argv.size()) - 1;
  return s_argv.data();
}

}  // namespace

LAUNCHER_API int main(int argc, char** argv) {
  // Before any thread starts and before SDL looks at the environment.
  OwnLaunchTokens();
  argv = ArgumentsWithProgramPath(&argc, argv);
  InstallCrashHandlers(argv[0]);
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
