#pragma once

#include <cstdarg>

#include "launcher/LauncherExport.h"

// The per-game log: g_UserPath + the executable's name + ".txt".  Every line
// is flushed at once.  runIndex 0 truncates the file, later passes append.
LAUNCHER_API void InitLog(int runIndex);
LAUNCHER_API void CloseLog();

// printf-style; a closed log is opened (truncating) first.  Return the number
// of characters written, 0 when no log could be opened.
LAUNCHER_API int Logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
LAUNCHER_API int vLogf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
LAUNCHER_API void Logf_flush();
