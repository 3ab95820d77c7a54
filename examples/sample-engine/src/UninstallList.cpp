#include "UninstallList.h"

#include <cstdio>
#include <cstdlib>

std::string DesktopDataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  return std::string();
}

std::string UninstallListText(const std::string& userPath, const std::string& exeName,
                              const std::string& dataHome) {
  std::string logName = exeName;
  if (logName.size() > 4 && logName[logName.size() - 4] == '.') logName.resize(logName.size() - 4);
  logName += ".txt";

  std::string text;
  // The desktop entry and its icon, if the player added the game to the
  // desktop's menu: removing a missing file does no harm.  The entry is named
  // after the bundle's identifier, which follows the launcher's own
  // "com.qmworks." scheme; the icon may be of any size.
  // A Pattern record's folder ends at the first colon.
  if (!dataHome.empty() && dataHome.find(':') == std::string::npos) {
    const std::string id = "com.qmworks." + logName.substr(0, logName.size() - 4);
    text += "File:" + dataHome + "/applications/" + id + ".desktop\n";
    text += "Pattern:" + dataHome + "/icons/hicolor:*/apps/" + id + ".png\n";
  }
  text += "File:" + userPath + logName + "\n";
  text += "File:" + userPath + "dsWrapLog.txt\n";
  text += "Folder:" + userPath + "\n";
  // The vendor folder that holds the game's folder: userPath ends in "/".
  std::string::size_type cut =
      userPath.size() >= 2 ? userPath.rfind('/', userPath.size() - 2) : std::string::npos;
  if (cut != std::string::npos && cut > 0) text += "Folder:" + userPath.substr(0, cut + 1) + "\n";
  // The reader takes nothing after "Self:"; written last and without a line
  // break, it cannot swallow the start of another record.
  text += "Self:";
  return text;
}

int RefreshUninstallList(const char* path, const std::string& text) {
  std::string current;
  if (FILE* in = std::fopen(path, "rb")) {
    char chunk[1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) current.append(chunk, n);
    std::fclose(in);
    if (current == text) return 0;
  }
  FILE* out = std::fopen(path, "wb");
  if (!out) return -1;
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  ok = (std::fclose(out) == 0) && ok;
  return ok ? 1 : -1;
}
