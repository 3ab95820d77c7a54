/*
 * Takes an exclusive flock on the lock file by polling every millisecond until it succeeds, fails
 * for another reason, or the deadline passes.
 */
#include "platform/process/InterProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

InterProcessLock::InterProcessLock(const char* path, int timeoutMs) : m_fd(-1) {
  if (path == nullptr) return;
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      m_fd = fd;
      return;
    }
    // Only contention (EWOULDBLOCK) and EINTR are retried; otherwise the descriptor is closed and
    // m_fd stays -1.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(fd);
}

InterProcessLock::~InterProcessLock() {
  if (m_fd >= 0) close(m_fd);  // closing the last descriptor releases the lock
}
