#pragma once

#include "launcher/LauncherExport.h"

// 1 when another live copy of the game is recorded as running.  Otherwise 0,
// and this process has (where the store allowed it) recorded itself as the
// running copy, set g_HaveLock and started listening for later copies.
LAUNCHER_API int AlreadyRunning();

// Sends a message to the running copy of the game and waits about a second
// for it to be taken; says on standard error when it was not.
LAUNCHER_API void SendToInstance(const char* message);
