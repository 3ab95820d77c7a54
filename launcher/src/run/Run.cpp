// One pass over the engine library.  The order of the steps and of the log
// lines is what engine authors and support staff rely on; keep it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binding/LoaderPolicy.h"
#include "crash/CrashReports.h"
#include "events/PlatformEvents.h"
#include "launcher/HostServices.h"
#include "run/CommandLine.h"
#include "run/ThisLaunch.h"
#include "run/UninstallFlow.h"
#include "services/Forwarding.h"
#include "services/RunningRecord.h"

namespace {

const char kEngineFileName[] = "corvanec.dylib";

void Terminate(char* buffer, size_t size) {
  buffer[size - 1] = '\0';
}

}  // namespace

int Run(int argc, char** argv, int runIndex) {
  g_nBuild = 0;
  if (WantsNoNativeGui(argc, argv)) g_bNoNativeGui = 1;

  SetCurrentDirTrusted(SetPath(argv[0]) == 0);
  std::snprintf(g_DllName, sizeof g_DllName, "%s", kEngineFileName);

  if (!InitCorvane()) return 0;

  zplGetAppName(g_AppNameShort, g_AppNameLong, g_AppID, &g_nBuild);
  // The engine fills fixed buffers; a missing terminator must not run the
  // launcher past them.
  Terminate(g_AppNameShort, sizeof g_AppNameShort);
  Terminate(g_AppNameLong, sizeof g_AppNameLong);
  Terminate(g_AppID, sizeof g_AppID);

  GetUserPath();
  InitLog(runIndex);
  PrepareCrashReports();
  Logf("[main] Corvane Initialized: %s\n", g_AppNameLong);

  if (AlreadyRunning()) {
    ComposeCommandLineMessage(argc, argv, g_AppCommandLine, sizeof g_AppCommandLine);
    std::vector<std::string> messages;
    if (gFinderLaunch) {
      // From the desktop: what the Mac sends a running game, one open-document
      // message per document and nothing for a plain start.
      messages = DocumentsOfThisLaunch();
    } else {
      // A document opened with this launch goes along with the command line.
      messages.push_back(CommandLineMessage(argc, argv));
      if (g_sDelayedIPC[0] != '\0') messages.push_back(g_sDelayedIPC);
    }
    ForwardToRunningCopy(messages, OwnLaunchTokens());
    return 0;
  }

  if (WantsUninstall(argc, argv)) return RunUninstallFlow();
  if (runIndex == 0) StartCrashReportFollowUp();

  Logf("[main] Path: %s\n", g_AppPath);
  Logf("[main] Command line:\n");
  for (int k = 0; k < argc; ++k) Logf("       %s\n", argv[k]);
  Logf("[main] DllName: %s\n", g_DllName);
  Logf("[main] AppName: %s  (%s)\n", g_AppNameLong, g_AppNameShort);

  SaveCommandLine(argc, argv, g_AppCommandLine, sizeof g_AppCommandLine);

  Logf("[main] SdlMainInit\n");
  if (!SdlMainInit()) {
    Logf("[main] SdlMainInit FAILED\n");
    return 0;
  }

  Logf("[main] Creating GameTree\n");
  const int createResult = zplCreate(argc, argv);
  SetEngineTakesEvents(true);

  if (g_sDelayedIPC[0] != '\0') {
    SendIPC(g_sDelayedIPC);
    g_sDelayedIPC[0] = '\0';
  }
  // Then what later copies sent before the engine existed, in order.
  DispatchPlatformEvents();

  if (createResult != 0) {
    Logf("[main] GameTree requests immediate exit\n");
  } else {
    Logf("[main] Running\n");
    zplRun();
  }
  // What came while the engine did not look at its events still reaches it.
  DispatchPlatformEvents();
  SetEngineTakesEvents(false);

  Logf("[main] Closing\n");
  const int restart = zplClose();

  Logf("[main] SDL_Quit\n");
  SdlQuit();

  Logf("[main] Unloading Corvane\n");
  UnloadCorvane();

  if (g_HaveLock) {
    StopListeningForOtherCopies();
    ForgetRunningCopy();
  }

  if (restart) {
    Logf("[main] restart requested\n");
    Logf("       %s\n", g_AppExePath);
  }

  if (!restart) DropForwardedMessages();

  Logf("[main] Exiting\n");
  Logf_flush();
  CloseLog();
  return restart;
}
