/*
 * Builds the path of a preferences domain's file. It checks that the identifier can name one file,
 * then appends the host name and ".plist". For all users the folder can be overridden by an
 * environment variable; otherwise it lies under the current user's home folder. It is created on
 * request.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/folders/FindFolder.h"
#include "platform/preferences/PrefsStore.h"

namespace {

const char kUserFolder[] = "/.config/gameshell/preferences";
const char kAllUsersFolder[] = "/var/lib/gameshell/preferences";
constexpr size_t kMaxFileName = 255;

bool MakeFolders(const std::string& path, mode_t mode) {
  // Each prefix ending before a slash is made in turn, skipping the leading slash. For example,
  // "/a/b" tries "/a" and then "/a/b". Folders that already exist count as success, and the final
  // stat confirms that the whole path is a directory.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HostName() {
  char host[256] = {};
  // One byte is held back so the name stays terminated even if gethostname truncates it. A failing
  // or empty name falls back to "localhost".
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  for (char* p = host; *p != '\0'; ++p) {
    // A slash in the host name would add a path component to the file name.
    if (*p == '/') *p = '_';
  }
  return host;
}

}  // namespace

bool PrefsDomainFile(const char* appID, PrefsUser user, bool createFolder, std::string* path) {
  if (appID == nullptr || appID[0] == '\0' || strchr(appID, '/') != nullptr || strcmp(appID, ".") == 0 ||
      strcmp(appID, "..") == 0) {
    return false;
  }
  std::string name = std::string(appID) + "." + HostName() + ".plist";
  // Room for the temporary and lock files made beside it.
  if (name.size() + 8 > kMaxFileName) return false;

  std::string folder;
  mode_t mode = 0755;
  if (user == kPrefsAnyUser) {
    const char* dir = getenv("QMW_PREFS_ALL_USERS_DIR");
    folder = (dir != nullptr && dir[0] != '\0') ? dir : kAllUsersFolder;
  } else {
    FSRef home;
    char homePath[4096];
    if (FSFindFolder(kUserDomain, kCurrentUserFolderType, false, &home) != kFolderNoErr ||
        FSRefMakePath(&home, homePath, sizeof homePath) != kFolderNoErr) {
      return false;
    }
    folder = std::string(homePath) + kUserFolder;
    // The per-user folder is made private to its owner, while the all-users folder stays readable
    // by everyone.
    mode = 0700;
  }
  if (createFolder && !MakeFolders(folder, mode)) return false;
  *path = folder + "/" + name;
  return true;
}
