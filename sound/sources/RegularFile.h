#pragma once

#include <cstdio>

// Opens `path` for binary reading only when it names a regular file.  A FIFO
// without a writer would block a plain fopen for ever, and devices and
// folders hold no sound item, so all of them are refused at once (null).
FILE* OpenRegularFile(const char* path);
