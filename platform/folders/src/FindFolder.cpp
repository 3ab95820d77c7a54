/*
 * Resolves the user's home folder into a fixed-size reference and copies it back out. Both
 * directions go through CopyPath, which refuses a path that does not fit with its terminator
 * rather than cutting it short. The password database is consulted only when HOME is unset or
 * empty.
 */
#include "platform/folders/FindFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int CopyPath(const char* from, char* to, size_t size) {
  size_t length = strlen(from);
  // The >= keeps a byte for the NUL: a 4095-character path fits the 4096-byte FSRef, a
  // 4096-character one does not.
  if (length >= size) return kFolderPathTooLongErr;
  memcpy(to, from, length + 1);
  return kFolderNoErr;
}

}  // namespace

int FSFindFolder(FolderDomain domain, FolderType type, bool create, FSRef* ref) {
  if (ref == nullptr || domain != kUserDomain || type != kCurrentUserFolderType) return kFolderNotFoundErr;
  // An empty path marks the reference as unset, which FSRefMakePath refuses.
  ref->path[0] = '\0';

  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return CopyPath(home, ref->path, sizeof ref->path);

  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no hint, and 16384 bytes are used instead.
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return kFolderNotFoundErr;
  }
  return CopyPath(found->pw_dir, ref->path, sizeof ref->path);
}

int FSRefMakePath(const FSRef* ref, char* path, size_t size) {
  if (ref == nullptr || path == nullptr || size == 0 || ref->path[0] == '\0') return kFolderNotFoundErr;
  return CopyPath(ref->path, path, size);
}
