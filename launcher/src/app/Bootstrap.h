#pragma once

#include <string>

#include "platform/appshell/Application.h"

// The application object.  Its one override turns "terminate:" (the Quit menu
// item, SIGTERM, SIGINT) into an SDL quit event, so that the engine ends its
// run and the run sequence closes down normally.
class SDLApplication : public appshell::Application {
 public:
  static SDLApplication* sharedApplication();
  void terminate(void* sender) override;
};

// The application delegate.
class SDLMain : public appshell::ApplicationDelegate {
 public:
  bool applicationOpenFile(const appshell::UString& fileName) override;
  void setupWorkingDirectory(bool shouldChdir);
  void applicationDidFinishLaunching() override;
};

// The application menu: Hide, Hide Others, Show All, separator, Quit.
std::unique_ptr<appshell::Menu> MakeApplicationMenu(const std::string& appName);

// The application's name: the bundle's CFBundleName, else the process name.
std::string ApplicationName();

// "OpenFile|" and the file name as UTF-8, cut to 246 bytes, in a 256-byte
// buffer.
void MakeOpenFileMessage(const appshell::UString& fileName, char (&out)[256]);
