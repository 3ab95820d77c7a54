#pragma once

#include "launcher/LauncherExport.h"

// Start-up paths from argv[0]: g_AppExePath, g_AppFilename and g_AppPath (the
// bundle's Resources folder), which becomes the current directory.  Returns the
// change of directory's result: 0 on success, -1 on failure.
LAUNCHER_API int SetPath(char* argv0);

// Finds the writeable per-user data folder once per process and leaves it in
// g_UserPath, ending in "/".  Ends the process (status 0) after an alert when
// there is none.
LAUNCHER_API void GetUserPath();

// The user's folders, in the launcher's one shared 1024-byte buffer: each call
// (and every GetSystemPreference) overwrites the previous result.  Null when
// the home folder is unknown or the path does not fit.
LAUNCHER_API const char* GetHomePath();
LAUNCHER_API const char* GetAppDataPath();
LAUNCHER_API const char* GetMyDocumentsPath();

// File-system helpers: 1 on success and 0 on failure, except fsSetCurrentDir,
// which keeps the platform's 0 and -1.
LAUNCHER_API int fsCreatePath(const char* path);
LAUNCHER_API int fsIsDirectoryWriteable(const char* folder);
LAUNCHER_API int fsCreateDirectory(const char* path);
LAUNCHER_API int fsSetCurrentDir(char* path);
LAUNCHER_API int fsGetCurrentDir(char* buffer, int size);
LAUNCHER_API int fsRemoveDirectory(const char* path);
LAUNCHER_API int fsRemoveFile(const char* path);
