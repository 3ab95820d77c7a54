#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "launcher/Folders.h"

namespace {

constexpr size_t kWorkPathSize = 1024;

}  // namespace

int fsCreateDirectory(const char* path) {
  if (path == nullptr) return 0;
  if (mkdir(path, 0777) == 0 || errno == EEXIST) return 1;
  return 0;
}

int fsCreatePath(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  size_t length = strlen(path);
  // A cut path would create folders nobody asked for.
  if (length >= kWorkPathSize) return 0;

  char work[kWorkPathSize];
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    if (path[i] == '/' && i > 0) {
      work[n] = '\0';
      if (!fsCreateDirectory(work)) return 0;
    }
    work[n++] = path[i];
  }
  work[n] = '\0';
  if (length > 0 && path[length - 1] != '/' && !fsCreateDirectory(work)) return 0;
  return 1;
}

int fsIsDirectoryWriteable(const char* folder) {
  if (!fsCreatePath(folder)) return 0;
  char name[kWorkPathSize];
  int n = snprintf(name, sizeof name, "%s%c__QMW_WRITE_TEST__.txt", folder, '/');
  if (n < 0 || static_cast<size_t>(n) >= sizeof name) return 0;
  // Never through a link: truncating would reach whatever it points at.
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  close(fd);
  unlink(name);
  return 1;
}

int fsSetCurrentDir(char* path) {
  if (path == nullptr) return -1;
  return chdir(path) == 0 ? 0 : -1;
}

int fsGetCurrentDir(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  return getcwd(buffer, static_cast<size_t>(size)) != nullptr ? 1 : 0;
}

int fsRemoveDirectory(const char* path) {
  if (path == nullptr) return 0;
  return rmdir(path) == 0 ? 1 : 0;
}

int fsRemoveFile(const char* path) {
  if (path == nullptr) return 0;
  // unlink, not remove(): a file name never takes a folder with it, and a
  // link goes without its target.
  return unlink(path) == 0 ? 1 : 0;
}
