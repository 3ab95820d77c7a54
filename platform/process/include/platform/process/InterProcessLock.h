#pragma once

// An advisory lock between processes, held from construction to destruction,
// on a lock file that is created when missing.  The file is never followed
// through a symbolic link.  The kernel drops the lock when the holder dies.
class InterProcessLock {
 public:
  explicit InterProcessLock(const char* path);
  ~InterProcessLock();
  bool Held() const { return m_fd >= 0; }

  InterProcessLock(const InterProcessLock&) = delete;
  InterProcessLock& operator=(const InterProcessLock&) = delete;

 private:
  int m_fd;
};
