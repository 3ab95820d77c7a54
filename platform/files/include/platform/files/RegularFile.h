#pragma once

#include <sys/types.h>

#include <cstdio>

// Opens `path` for reading only when it names a regular file, and returns a
// descriptor in blocking mode (close-on-exec), or -1 with errno set (EINVAL
// for anything that is not a regular file).  The check is made on the opened
// file itself without blocking, since a FIFO without a writer would hold a
// plain open for ever, so a path swapped for something else after a look at
// it cannot slip through.  `size`, when given, receives the file's size.
int OpenRegularFileDescriptor(const char* path, off_t* size = nullptr);

// The same as a stdio stream for binary reading, or null.
FILE* OpenRegularFile(const char* path, off_t* size = nullptr);
