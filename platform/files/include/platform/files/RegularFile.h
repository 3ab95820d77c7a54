#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// Opens `path` for reading only when it names a regular file, and returns a
// descriptor in blocking mode (close-on-exec), or -1 with errno set (EINVAL
// for anything that is not a regular file).  The check is made on the opened
// file itself without blocking, since a FIFO without a writer would hold a
// plain open for ever, so a path swapped for something else after a look at
// it cannot slip through.  `size`, when given, receives the file's size.
int OpenRegularFileDescriptor(const char* path, off_t* size = nullptr);

// The same as a stdio stream for binary reading, or null.
FILE* OpenRegularFile(const char* path, off_t* size = nullptr);

// What became of a whole-file read; errno tells more for all but kRead.
enum class RegularFileRead {
  kRead,        // every byte, and there were no more than the limit
  kCannotOpen,  // nothing to open at the path, or no right to (ENOENT, EACCES ...)
  kNotRegular,  // something else stands at the path (a FIFO, a device, a folder)
  kTooLarge,    // more bytes than the limit: nothing was read
  kReadFailed,  // the file ended early or a read failed
  kNoMemory,    // no room for the bytes
};

// Reads all of the regular file at `path` into `bytes` (emptied first), when
// it holds no more than `limit` bytes.  Opens it as OpenRegularFileDescriptor
// does, so a FIFO at the path fails at once instead of waiting for a writer.
RegularFileRead ReadRegularFile(const char* path, size_t limit, std::string* bytes);
