#include "run/UninstallFlow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/HostServices.h"
#include "services/UninstallList.h"

namespace {

// The vendor's web site; the poll page and its query are fixed.
const char kExitPollSite[] = "http://www.qmworks.example";

std::string PercentEncode(const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
    const unsigned char c = *p;
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// A bundle that another user (root, the package manager) owns and this user
// may not change, or one in /usr, which only the package manager fills:
// installed for everyone, and removed by whoever installed it.
bool InstalledForEveryone() {
  if (strncmp(g_AppPath, "/usr/", 5) == 0) return true;
  struct stat st;
  return stat(g_AppPath, &st) == 0 && st.st_uid != geteuid() && access(g_AppPath, W_OK) != 0;
}

}  // namespace

void MakeExitPollAddress(const char* appId, int build, char* out, size_t size) {
  std::snprintf(out, size, "%s/uninstallpoll.html?From=%s&Build=%i", kExitPollSite,
                PercentEncode(appId).c_str(), build);
}

int RunUninstallFlow() {
  // Only the game's own files are its to remove; a shared install is not, so
  // there the list is carried out for this user's data alone.
  const bool shared = InstalledForEveryone();
  const bool confirmed =
      shared ? AskYesNof(
                   "%s Uninstall\n\n%s is installed for every user of this computer. Are you sure you want "
                   "to remove your own data for it?\nThe game itself is removed with the system's package "
                   "manager.",
                   g_AppNameLong, g_AppNameLong)
             : AskYesNof("%s Uninstall\n\nAre you sure you want to remove %s from your computer?",
                         g_AppNameLong, g_AppNameLong);
  if (!confirmed) return 0;
  Logf(shared ? "[main] Uninstalling this user's data\n" : "[main] Uninstalling\n");
  CloseLog();
  UnloadCorvane();
  if (shared) {
    RemoveUsersOwnData();
  } else {
    SelfDestruct();
  }
  const bool poll =
      shared ? AskYesNof(
                   "Your data for %s has been removed. The game itself stays installed for every user; "
                   "remove it with the system's package manager.\nWould you like to take an exit poll to "
                   "tell us why you're uninstalling?",
                   g_AppNameLong)
             : AskYesNof(
                   "%s has succesfully been removed from your computer.\nWould you like to take an exit "
                   "poll to tell us why you're uninstalling?",
                   g_AppNameLong);
  if (poll) {
    char address[1024];
    MakeExitPollAddress(g_AppID, g_nBuild, address, sizeof address);
    LaunchWebBrowserf("%s", address);
  }
  return 0;
}
