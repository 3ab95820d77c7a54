#pragma once

// Shared by the sound-source fuzz targets: an exact-size copy of the input
// (so any read past it is an ASan error), the input as a file, and a full
// read of a source that checks the request never writes outside its block.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSource.h"

namespace fuzzsupport {

// A blob owning an exact-size malloc'd copy of the bytes.
inline cvRefPtr* ExactBlob(const uint8_t* data, size_t size) {
  void* copy = malloc(size ? size : 1);
  if (size) memcpy(copy, data, size);
  return new cvRefPtr(copy, static_cast<int>(size), 1, 1);
}

// The bytes as an anonymous in-memory file, reachable by path.
class MemFile {
 public:
  MemFile(const uint8_t* data, size_t size) {
    fd_ = memfd_create("fuzz", 0);
    if (fd_ < 0) abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) abort();
      done += static_cast<size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemFile() { close(fd_); }
  const char* path() const { return path_.c_str(); }

 private:
  int fd_;
  std::string path_;
};

constexpr unsigned char kGuard = 0xA5;

// Asks `src` for `frames` frames and checks it wrote exactly that block and
// left the bytes around it alone; with `counted`, also that it counted every
// frame once (a mux counts only its own silence, so it is not).
inline void Request(dsSource* src, std::vector<unsigned char>& buf, int frames, int loop,
                    bool counted = true) {
  const size_t fb = src->m_nFrameBytes > 0 ? static_cast<size_t>(src->m_nFrameBytes) : 0;
  const size_t bytes = static_cast<size_t>(frames) * fb;
  buf.assign(bytes + 32, kGuard);
  const int written = src->m_nWritten, zeroed = src->m_nZeroed;
  src->WriteSamples(buf.data() + 16, frames, loop);
  for (size_t i = 0; i < 16; ++i)
    if (buf[i] != kGuard || buf[16 + bytes + i] != kGuard) abort();
  // Without looping the counters only grow, by exactly the request.
  if (counted && !loop && (src->m_nWritten - written) + (src->m_nZeroed - zeroed) != frames) abort();
}

}  // namespace fuzzsupport
