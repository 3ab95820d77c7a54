/*
 * Finds the game's folders and keeps them in the shared path globals. SetPath takes the executable
 * path and file name from argv[0], then builds the bundle's Resources folder and makes it current.
 * GetUserPath chooses a writable data folder, first under Application Support and then under
 * Documents, and ends it with "/". The home-based lookups all write into the one s_sTempPath
 * buffer, so each result holds only until the next lookup.
 */
#include "launcher/Folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/Dialogs.h"
#include "launcher/HostServices.h"
#include "platform/appshell/Bundle.h"
#include "platform/folders/FindFolder.h"
#include "services/ResultBuffer.h"

namespace {

// Copies whole text or nothing: a cut path names some other place.
bool CopyWhole(char* to, size_t size, const char* from, size_t length) {
  // Text that does not fit with its terminator leaves the target empty: 10 bytes into a 10-byte
  // buffer fails.
  if (length >= size) {
    to[0] = '\0';
    return false;
  }
  memcpy(to, from, length);
  to[length] = '\0';
  return true;
}

const char* HomeWith(const char* tail) {
  // GetHomePath has just filled s_sTempPath, and the tail is appended in place there; the ">="
  // check keeps a byte for the terminator.
  if (GetHomePath() == nullptr) return nullptr;
  size_t used = strlen(s_sTempPath);
  size_t extra = strlen(tail);
  if (used + extra >= kTempPathSize) return nullptr;
  memcpy(s_sTempPath + used, tail, extra + 1);
  return s_sTempPath;
}

// Forms one data-folder candidate in g_UserPath and keeps it when it can be
// written; there must be room left for the closing "/".
bool TryDataFolder(const char* base) {
  if (base == nullptr) return false;
  // For a base of /Users/x this gives /Users/x/Quillmarsh/ followed by the long app name.
  int n = snprintf(g_UserPath, sizeof g_UserPath, "%s%cQuillmarsh%c%s", base, '/', '/', g_AppNameLong);
  // The "+ 1" keeps room for the "/" that GetUserPath adds: in a 256-byte buffer, n = 254 passes
  // (254 + "/" + terminator) and n = 255 fails.
  if (n < 0 || static_cast<size_t>(n) + 1 >= sizeof g_UserPath || !fsIsDirectoryWriteable(g_UserPath)) {
    g_UserPath[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

int SetPath(char* argv0) {
  if (argv0 == nullptr) return -1;
  size_t length = strlen(argv0);
  // The result is ignored, so an argv[0] that is too long leaves g_AppExePath empty.
  CopyWhole(g_AppExePath, sizeof g_AppExePath, argv0, length);

  const char* lastSlash = strrchr(argv0, '/');
  const char* name = lastSlash != nullptr ? lastSlash + 1 : argv0;
  CopyWhole(g_AppFilename, sizeof g_AppFilename, name, strlen(name));

  // The bundle's Contents folder: Contents/MacOS/Game gives Contents/.
  const std::string contents = appshell::BundleContentsPrefix(argv0);
  static const char kResources[] = "Resources";
  // sizeof kResources counts the terminator, so a 20-byte prefix needs 30 bytes.
  if (contents.size() + sizeof kResources > sizeof g_AppPath) {
    g_AppPath[0] = '\0';
    return -1;
  }
  memcpy(g_AppPath, contents.data(), contents.size());
  memcpy(g_AppPath + contents.size(), kResources, sizeof kResources);
  // The result is 0 when the folder became current and -1 otherwise.
  return fsSetCurrentDir(g_AppPath);
}

void GetUserPath() {
  if (g_UserPath[0] == '\0') {
    // Documents is tried only when Application Support cannot be created or written; exit(0) ends
    // the process if neither works.
    if (!TryDataFolder(GetAppDataPath()) && !TryDataFolder(GetMyDocumentsPath())) {
      Alertf("FAILED to find a writeable folder for game data!");
      exit(0);
    }
  }
  // A restart pass finds the folder already chosen and already closed by "/".
  size_t length = strlen(g_UserPath);
  // Here the path is never empty, because it was filled or the process has ended, so length - 1 is
  // in range.
  if (g_UserPath[length - 1] != '/' && length + 1 < sizeof g_UserPath) {
    g_UserPath[length] = '/';
    g_UserPath[length + 1] = '\0';
  }
}

const char* GetHomePath() {
  // The buffer is emptied first, so a failed lookup never leaves an older path in it.
  s_sTempPath[0] = '\0';
  FSRef home;
  if (FSFindFolder(kUserDomain, kCurrentUserFolderType, false, &home) != kFolderNoErr) return nullptr;
  if (FSRefMakePath(&home, s_sTempPath, kTempPathSize) != kFolderNoErr) return nullptr;
  return s_sTempPath;
}

// Use the result before the next lookup. TryDataFolder copies it into g_UserPath before Documents
// is looked up.
const char* GetAppDataPath() {
  return HomeWith("/Library/Application Support");
}

const char* GetMyDocumentsPath() {
  return HomeWith("/Documents");
}
