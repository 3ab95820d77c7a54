#include "launcher/Uninstall.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/Folders.h"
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
  FILE* list = fopen(kListName, "r");
  if (list == nullptr) return 0;
  bool removeList = false;
  ReadUninstallList(list, [&removeList](const UninstallRecord& record) {
    switch (record.kind) {
      case UninstallRecord::kFile: fsRemoveFile(record.path); break;
      case UninstallRecord::kFolder: fsRemoveDirectory(record.path); break;
      case UninstallRecord::kPattern: DelPattern(record.path, record.pattern); break;
      case UninstallRecord::kSelf: removeList = true; break;
    }
  });
  fclose(list);
  return removeList ? fsRemoveFile(kListName) : 0;
}

void DeleteExecutableBF() {}
