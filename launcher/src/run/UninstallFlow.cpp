#include "run/UninstallFlow.h"

#include <cstdio>
#include <string>

#include "launcher/HostServices.h"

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

}  // namespace

void MakeExitPollAddress(const char* appId, int build, char* out, size_t size) {
  std::snprintf(out, size, "%s/uninstallpoll.html?From=%s&Build=%i", kExitPollSite,
                PercentEncode(appId).c_str(), build);
}

int RunUninstallFlow() {
  if (!AskYesNof("%s Uninstall\n\nAre you sure you want to remove %s from your computer?", g_AppNameLong,
                 g_AppNameLong))
    return 0;
  Logf("[main] Uninstalling\n");
  CloseLog();
  UnloadCorvane();
  SelfDestruct();
  if (AskYesNof(
          "%s has succesfully been removed from your computer.\nWould you like to take an exit poll to tell "
          "us why you're uninstalling?",
          g_AppNameLong)) {
    char address[1024];
    MakeExitPollAddress(g_AppID, g_nBuild, address, sizeof address);
    LaunchWebBrowserf("%s", address);
  }
  return 0;
}
