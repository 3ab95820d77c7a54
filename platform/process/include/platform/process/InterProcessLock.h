#pragma once

// An advisory lock between processes, held from construction to destruction,
// on a lock file that is created when missing.  The file is never followed
// through a symbolic link.  The kernel drops the lock when the holder dies;
// a holder that hangs is waited for at most timeoutMs, after which the lock
// is not held.
class InterProcessLock {
 public:
  explicit InterProcessLock(const char* path, int timeoutMs = 10000);
  ~InterProcessLock();
  bool Held() const { return m_fd >= 0; }

  InterProcessLock(const InterProcessLock&) = delete;
  InterProcessLock& operator=(const InterProcessLock&) = delete;

 private:
  int m_fd;
};
