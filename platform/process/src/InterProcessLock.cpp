#include "platform/process/InterProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

InterProcessLock::InterProcessLock(const char* path) : m_fd(-1) {
  if (path == nullptr) return;
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  int rc;
  do {
    rc = flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return;
  }
  m_fd = fd;
}

InterProcessLock::~InterProcessLock() {
  if (m_fd >= 0) close(m_fd);  // closing the last descriptor releases the lock
}
