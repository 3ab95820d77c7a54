#include "launcher/Uninstall.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/Folders.h"
#include "platform/files/RegularFile.h"
#include "services/UninstallList.h"

namespace {

const char kListName[] = "uninstall.log";
constexpr size_t kPatternSize = 512;

bool HasPatternCharacter(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (*p == '*' || *p == '?' || *p == '[' || *p == '\\') return true;
  }
  return false;
}

// The length of the leading folders of expression that hold no pattern
// character: those the list names itself.
size_t NamedPrefixLength(const char* expression) {
  const char* componentStart = expression;
  for (const char* p = expression;; ++p) {
    if (*p == '/' || *p == '\0') {
      if (HasPatternCharacter(componentStart, p)) {
        return componentStart > expression ? static_cast<size_t>(componentStart - expression - 1) : 0;
      }
      if (*p == '\0') return static_cast<size_t>(p - expression);
      componentStart = p + 1;
    }
  }
}

// True when a folder that a pattern character matched on the way to match is
// a symbolic link: removing there would reach outside what the list names.
bool ReachedThroughLink(const char* expression, const char* match) {
  size_t named = NamedPrefixLength(expression);
  if (strncmp(match, expression, named) != 0) named = 0;
  std::string path(match);
  size_t last = path.rfind('/');
  if (last == std::string::npos) return false;
  for (size_t slash = path.find('/', named + 1); slash != std::string::npos && slash <= last;
       slash = path.find('/', slash + 1)) {
    if (slash == 0) continue;
    struct stat st;
    if (lstat(path.substr(0, slash).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// "~/" at the start of a path stands for the home folder of the user who
// runs the game, so that one list serves every user of a shared install.
std::string Expanded(const char* path, const std::string& home) {
  if (path[0] == '~' && path[1] == '/' && !home.empty()) return home + (path + 1);
  return path;
}

std::string HomeFolder() {
  const char* home = GetHomePath();
  std::string folder = home != nullptr ? home : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? "" : folder;
}

// Inside home, by its words alone: under it, with no ".." on the way.
bool InsideHome(const std::string& path, const std::string& home) {
  if (home.empty() || path.compare(0, home.size() + 1, home + "/") != 0) return false;
  const std::string rest = "/" + path.substr(home.size() + 1) + "/";
  return rest.find("/../") == std::string::npos;
}

// Carries out the list; with usersOwnOnly, only the records inside this
// user's home folder and never the list's own removal.
int CarryOutList(bool usersOwnOnly) {
  FILE* list = OpenRegularFile(kListName);
  if (list == nullptr) return 0;
  const std::string home = HomeFolder();
  bool removeList = false;
  ReadUninstallList(list, [&](const UninstallRecord& record) {
    const std::string path = record.path != nullptr ? Expanded(record.path, home) : std::string();
    if (usersOwnOnly && (record.kind == UninstallRecord::kSelf || !InsideHome(path, home))) return;
    switch (record.kind) {
      case UninstallRecord::kFile: fsRemoveFile(path.c_str()); break;
      case UninstallRecord::kFolder: fsRemoveDirectory(path.c_str()); break;
      case UninstallRecord::kPattern: DelPattern(path.c_str(), record.pattern); break;
      case UninstallRecord::kSelf: removeList = true; break;
    }
  });
  fclose(list);
  return removeList ? fsRemoveFile(kListName) : 0;
}

}  // namespace

void DelPattern(const char* folder, const char* pattern) {
  if (folder == nullptr || pattern == nullptr) return;
  char expression[kPatternSize];
  int n = folder[0] != '\0' ? snprintf(expression, sizeof expression, "%s/%s", folder, pattern)
                            : snprintf(expression, sizeof expression, "%s", pattern);
  // A cut pattern could match files the list never meant.
  if (n < 0 || static_cast<size_t>(n) >= sizeof expression) return;

  glob_t matches;
  memset(&matches, 0, sizeof matches);
  if (glob(expression, GLOB_MARK, nullptr, &matches) == 0) {
    for (size_t i = 0; i < matches.gl_pathc; ++i) {
      const char* match = matches.gl_pathv[i];
      size_t length = strlen(match);
      if (length == 0 || match[length - 1] == '/') continue;
      if (ReachedThroughLink(expression, match)) continue;
      fsRemoveFile(match);
    }
  }
  globfree(&matches);
}

int SelfDestruct() {
  return CarryOutList(false);
}

void RemoveUsersOwnData() {
  CarryOutList(true);
}

void DeleteExecutableBF() {}
