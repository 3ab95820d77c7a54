#pragma once

#include "launcher/LauncherExport.h"

// Thin wrappers over the dynamic loader.  A bare file name is looked for in
// the current directory first, as the original platform's loader did.
LAUNCHER_API void* LoadDll(const char* path);
LAUNCHER_API int FreeDll(void* handle);
LAUNCHER_API void* GetDllSymbol(void* handle, const char* name);
LAUNCHER_API const char* GetDllError();

// Loads the engine library named by g_DllName once per process and binds its
// five entry points; 1 when all five are there, else 0 after an alert.
LAUNCHER_API int InitCorvane();

// Forgets the four lifecycle entry points.  zplSendIPC stays bound and the
// library stays loaded.
LAUNCHER_API void UnloadCorvane();

// Hands a message to the engine once its zplSendIPC is bound; before that,
// holds it in g_sDelayedIPC (a newer message replaces the held one).
extern "C" LAUNCHER_API void SendIPC(const char* message);
