#include "UninstallList.h"

#include <cstdio>

std::string UninstallListText(const std::string& userPath, const std::string& exeName) {
  std::string logName = exeName;
  if (logName.size() > 4 && logName[logName.size() - 4] == '.') logName.resize(logName.size() - 4);
  logName += ".txt";

  std::string text;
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
