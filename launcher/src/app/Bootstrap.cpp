// The application menu and name.
#include "app/Bootstrap.h"

#include "platform/appshell/Bundle.h"

std::string ApplicationName() {
  // An empty info string, from a missing bundle or key, falls back to the process name.
  std::string name = appshell::MainBundleInfoString("CFBundleName");
  if (name.empty()) name = appshell::ProcessName();
  return name;
}

std::unique_ptr<appshell::Menu> MakeApplicationMenu(const std::string& appName) {
  auto menu = std::make_unique<appshell::Menu>("");
  menu->addItem("Hide " + appName, "hide:", "h");
  // Hide and Hide Others share the "h" key; Option added to Command tells the second apart.
  menu->addItem("Hide Others", "hideOtherApplications:", "h").keyModifiers =
      appshell::kCommandKey | appshell::kOptionKey;
  menu->addItem("Show All", "unhideAllApplications:", "");
  menu->addSeparator();
  menu->addItem("Quit " + appName, "terminate:", "q");
  return menu;
}
