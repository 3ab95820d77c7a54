/*
 * Opens a file only after checking, on the open descriptor, that it is regular, and reads it whole
 * within a size limit. OpenRegularFileDescriptor opens without blocking, checks with fstat, then
 * clears O_NONBLOCK. OpenRegularFile wraps that descriptor in a stream. ReadRegularFile uses the
 * size fstat saw to allocate once and read exactly that many bytes. errno is saved around close so
 * callers see the cause of a failure.
 */
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

int OpenRegularFileDescriptor(const char* path, off_t* size) {
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // A failing fstat keeps its errno; a file that is not regular gets EINVAL, which ReadRegularFile
  // maps to kNotRegular.
  const int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (size != nullptr) *size = st.st_size;
  return fd;
}

FILE* OpenRegularFile(const char* path, off_t* size) {
  const int fd = OpenRegularFileDescriptor(path, size);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

RegularFileRead ReadRegularFile(const char* path, size_t limit, std::string* bytes) {
  bytes->clear();
  off_t size = 0;
  const int fd = OpenRegularFileDescriptor(path, &size);
  if (fd < 0) return errno == EINVAL ? RegularFileRead::kNotRegular : RegularFileRead::kCannotOpen;
  RegularFileRead result = RegularFileRead::kRead;
  // The size is checked before any allocation: a 10-byte file with limit 8 gives kTooLarge and an
  // empty string.
  if (static_cast<unsigned long long>(size) > limit) {
    errno = EFBIG;
    result = RegularFileRead::kTooLarge;
  } else {
    try {
      bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      result = RegularFileRead::kNoMemory;
    }
  }
  size_t got = 0;
  // Reading stops at the size fstat reported, so a file that grows meanwhile is read only up to
  // that size.
  while (result == RegularFileRead::kRead && got < bytes->size()) {
    const ssize_t n = read(fd, &(*bytes)[got], bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // a file that ends early is not read whole either
      result = RegularFileRead::kReadFailed;
    } else {
      got += static_cast<size_t>(n);
    }
  }
  const int saved = errno;
  close(fd);
  errno = saved;
  // A failure leaves bytes empty, never partly filled.
  if (result != RegularFileRead::kRead) bytes->clear();
  return result;
}
