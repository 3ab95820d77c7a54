#pragma once

#include "launcher/LauncherExport.h"

// Carries out "uninstall.log" in the current directory.  A path in it that
// starts with "~/" is taken inside the home folder of the user who runs it.  1 when the list asked
// to remove itself and was removed, else 0 (also when there is no list).
LAUNCHER_API int SelfDestruct();

// Removes every file (not folder) matching pattern inside folder; an empty
// folder means the current directory.
LAUNCHER_API void DelPattern(const char* folder, const char* pattern);

// Kept for engines that call it; there is nothing to do.
LAUNCHER_API void DeleteExecutableBF();
