/*
 * Opens a folder as an O_PATH descriptor and returns it only if the path is absolute and the
 * folder is a directory owned by the effective user with no group or other permission bits;
 * otherwise it returns -1 and, if asked, a message naming the path. With `create`, the folder is
 * made first, and one that already exists is checked like any other.
 */
#include "platform/messaging/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int OpenPrivateFolder(const std::string& path, bool create, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = path + ": " + why;
    return -1;
  };
  if (path.empty() || path[0] != '/') return fail("not an absolute path");
  // mkdir's 0700 is further narrowed by the umask; EEXIST is accepted because the checks below
  // decide whether an existing folder will do.
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st;
  // The checks use fstat on the descriptor, so they describe the folder that is returned, not
  // whatever the path names later.
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    close(fd);
    return fail("not a folder");
  }
  if (st.st_uid != geteuid()) {
    close(fd);
    return fail("owned by another user");
  }
  // 077 covers every group and other bit: mode 0700 passes, 0750 or 0701 fails.
  if ((st.st_mode & 077) != 0) {
    close(fd);
    return fail("open to other users");
  }
  return fd;
}
