#pragma once

#include <cstddef>

// The log file's name: folder + executable name, a three-letter extension
// dropped, ".txt" appended, in a buffer of `size` bytes.  A name that does not
// fit is cut before ".txt", so the file still ends in ".txt".
void MakeLogFileName(const char* folder, const char* exeName, char* out, size_t size);
