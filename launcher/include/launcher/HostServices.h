#pragma once

// The launcher's host services: everything an engine library may bind to by
// name.  The engine is a shared library the launcher loads at run time; the
// launcher itself is linked with -rdynamic (ENABLE_EXPORTS), so when the engine
// is loaded its undefined references to these globals and functions resolve
// against the running executable.
//
// Building an engine library on Linux.  With CMake, after
//   find_package(GameShell 1.0 CONFIG REQUIRED)   (installed lib/cmake/GameShell)
// link the engine with GameShell::EngineHost (this header with
// LAUNCHER_ENGINE_BUILD, SDL 1.2, -Bsymbolic, host names left undefined) and
// GameShell::Sonomix / GameShell::Tunebox, and let gameshell_add_bundle()
// name it, place it and assemble the bundle.  Without CMake, the pkg-config
// modules "sonomix" and "tunebox" (lib/pkgconfig) give the flags of the
// libraries and of this header's folder; the rest is by hand:
//   * compile position-independent (-fPIC) and link with -shared;
//   * link with -Wl,-Bsymbolic.  The launcher exports variables named
//     zplGetAppName, zplCreate, zplRun, zplClose and zplSendIPC (the slots
//     that hold the engine's entry points).  Without -Bsymbolic the engine's
//     own calls to its functions of those names would bind to the launcher's
//     variables, which come first in the global lookup scope, and jump into
//     data.  -Bsymbolic binds the engine's references to its own definitions;
//     the launcher still finds them by dlsym() on the engine's handle;
//   * leave the host names undefined (no --no-undefined): they are resolved
//     when the launcher loads the library;
//   * export the five entry points with C linkage (extern "C"); the host
//     functions below are C++ functions, so the engine declares them through
//     this header, and the argument types are part of their symbol names.
//     SendIPC and SDL_main are the exceptions, exported under plain names.
//   * define LAUNCHER_ENGINE_BUILD before including this header;
//   * name the file "corvanec.dylib" and place it in the bundle's Resources
//     folder, which is the current directory when it is loaded;
//   * link SDL 1.2 dynamically and look at SDL's events (SDL_PumpEvents,
//     SDL_PollEvent or SDL_WaitEvent) from the thread that called zplRun:
//     the launcher defines those names too, ahead of SDL in the lookup
//     scope, and from inside them hands the engine what arrived meanwhile
//     (documents opened, a later copy's command line) through zplSendIPC,
//     on that thread, before going on to SDL's own function.  What arrives
//     while zplRun never looks is handed over when it returns.

#include "launcher/LauncherExport.h"

// Entry points of the engine library, looked up by name.
typedef int (*zplGetAppNameProc)(char* shortName, char* longName, char* appId, int* build);
typedef int (*zplCreateProc)(int argc, char** argv);
typedef int (*zplRunProc)(void);
typedef int (*zplCloseProc)(void);
typedef int (*zplSendIPCProc)(const char* message);
// Slots kept for the engine's own use; the launcher neither reads nor writes them.
typedef void (*zplHookProc)(void);

enum {
  kHostNameSize = 256,      // names and paths
  kHostCommandSize = 4096,  // saved command line, held message
};

// An engine defines LAUNCHER_ENGINE_BUILD before including this header: the
// slots share their names with its own entry points, so they are declared to
// the launcher only.
#ifndef LAUNCHER_ENGINE_BUILD
extern "C" {
// Entry-point slots: all start out null.
extern LAUNCHER_API zplGetAppNameProc zplGetAppName;
extern LAUNCHER_API zplCreateProc zplCreate;
extern LAUNCHER_API zplRunProc zplRun;
extern LAUNCHER_API zplCloseProc zplClose;
extern LAUNCHER_API zplSendIPCProc zplSendIPC;
extern LAUNCHER_API zplHookProc zplInit;
extern LAUNCHER_API zplHookProc zplPump;
extern LAUNCHER_API zplHookProc zplQuit;
}
#endif

extern "C" {
// Host globals.
extern LAUNCHER_API char g_sDelayedIPC[kHostCommandSize];
extern LAUNCHER_API int g_HaveLock;
extern LAUNCHER_API int g_nBuild;
extern LAUNCHER_API void* g_Dll;
extern LAUNCHER_API char g_AppCommandLine[kHostCommandSize];
extern LAUNCHER_API char g_DllName[kHostNameSize];
extern LAUNCHER_API char g_AppNameLong[kHostNameSize];
extern LAUNCHER_API char g_AppID[kHostNameSize];
extern LAUNCHER_API char g_AppNameShort[kHostNameSize];
extern LAUNCHER_API char g_UserPath[kHostNameSize];
extern LAUNCHER_API char g_AppPath[kHostNameSize];
extern LAUNCHER_API char g_AppFilename[kHostNameSize];
extern LAUNCHER_API char g_AppExePath[kHostNameSize];
extern LAUNCHER_API int g_bNoNativeGui;
}

// The host functions, one header per concern.
#include "launcher/Dialogs.h"
#include "launcher/EngineBinding.h"
#include "launcher/Folders.h"
#include "launcher/LaunchSequence.h"
#include "launcher/Log.h"
#include "launcher/Preferences.h"
#include "launcher/SingleInstance.h"
#include "launcher/StringList.h"
#include "launcher/Uninstall.h"
