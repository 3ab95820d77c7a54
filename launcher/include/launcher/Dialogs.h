#pragma once

#include "launcher/LauncherExport.h"

// A modal error alert with the heading "Error" and an OK button.  Shows
// nothing when g_bNoNativeGui is set.
LAUNCHER_API void Alertf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A modal OK/Cancel question; 1 for OK, 0 for Cancel, for any failure, and
// when g_bNoNativeGui is set.
LAUNCHER_API int AskYesNof(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens a web address with the user's default handler, without waiting.
LAUNCHER_API void LaunchWebBrowserf(const char* format, ...) __attribute__((format(printf, 1, 2)));
