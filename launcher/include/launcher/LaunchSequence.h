#pragma once

#include "launcher/LauncherExport.h"

// The program's main logic: up to ten passes of Run, one more each time the
// engine asks for a restart when it closes.  Always returns 0.
extern "C" LAUNCHER_API int SDL_main(int argc, char** argv);

// One pass over the engine, from loading it to closing it.  runIndex is 0 for
// the first pass of the process.  Returns the engine's restart request.
LAUNCHER_API int Run(int argc, char** argv, int runIndex);

// SDL video start (1 on success, 0 after an alert) and shutdown.
LAUNCHER_API int SdlMainInit();
LAUNCHER_API void SdlQuit();
