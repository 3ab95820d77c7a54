#pragma once

#include "SonomixExport.h"

// The library's one log file and the packed-version text.  The log is
// best-effort: when it cannot be opened every call quietly does nothing.

SONOMIX_API int cvOpenLog(const char* path);
SONOMIX_API int cvLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
SONOMIX_API int cvFlushLog();
SONOMIX_API void cvCloseLog();

// Major.minor.build plus the release word of a packed version number.  The
// result lives in a static buffer that the next call overwrites.
SONOMIX_API const char* cvMakeVersionString(unsigned int version);
