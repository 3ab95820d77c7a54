// Storage for every global the engine library binds to by name.  They have C
// linkage so that their symbols are their plain names.
#include "launcher/HostServices.h"

extern "C" {
LAUNCHER_API zplGetAppNameProc zplGetAppName = nullptr;
LAUNCHER_API zplCreateProc zplCreate = nullptr;
LAUNCHER_API zplRunProc zplRun = nullptr;
LAUNCHER_API zplCloseProc zplClose = nullptr;
LAUNCHER_API zplSendIPCProc zplSendIPC = nullptr;
LAUNCHER_API zplHookProc zplInit = nullptr;
LAUNCHER_API zplHookProc zplPump = nullptr;
LAUNCHER_API zplHookProc zplQuit = nullptr;

LAUNCHER_API char g_sDelayedIPC[kHostCommandSize];
LAUNCHER_API int g_HaveLock = 0;
LAUNCHER_API int g_nBuild = 0;
LAUNCHER_API void* g_Dll = nullptr;
LAUNCHER_API char g_AppCommandLine[kHostCommandSize];
LAUNCHER_API char g_DllName[kHostNameSize];
LAUNCHER_API char g_AppNameLong[kHostNameSize];
LAUNCHER_API char g_AppID[kHostNameSize];
LAUNCHER_API char g_AppNameShort[kHostNameSize];
LAUNCHER_API char g_UserPath[kHostNameSize];
LAUNCHER_API char g_AppPath[kHostNameSize];
LAUNCHER_API char g_AppFilename[kHostNameSize];
LAUNCHER_API char g_AppExePath[kHostNameSize];
LAUNCHER_API int g_bNoNativeGui = 0;
}
