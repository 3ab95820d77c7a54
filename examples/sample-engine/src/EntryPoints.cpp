// The five entry points the launcher looks up by name in corvanec.dylib.
//
// The launcher's slots for these entry points are variables with these very
// names; LAUNCHER_ENGINE_BUILD (set by GameShell::EngineHost) keeps them out of
// the host header, which then gives the types the launcher calls them through.
// The library is linked with -Wl,-Bsymbolic so that its own references bind to
// these functions rather than to those variables.
#include <type_traits>

#include "SampleGame.h"

#include "launcher/HostServices.h"

#define ENGINE_ENTRY extern "C" __attribute__((visibility("default")))

ENGINE_ENTRY int zplGetAppName(char* shortName, char* longName, char* appId, int* build) {
  SampleGame::FillAppName(shortName, longName, appId, build);
  return 0;
}

ENGINE_ENTRY int zplCreate(int argc, char** argv) {
  return SampleGame::Instance().Create(argc, argv);
}

ENGINE_ENTRY int zplRun(void) {
  SampleGame::Instance().Run();
  return 0;
}

ENGINE_ENTRY int zplClose(void) {
  return SampleGame::Instance().Close();
}

ENGINE_ENTRY int zplSendIPC(const char* message) {
  SampleGame::Instance().OnMessage(message);
  return 0;
}

// The launcher calls through these types: a signature that drifted from
// them would be called with the wrong arguments.
static_assert(std::is_same_v<decltype(&zplGetAppName), zplGetAppNameProc>);
static_assert(std::is_same_v<decltype(&zplCreate), zplCreateProc>);
static_assert(std::is_same_v<decltype(&zplRun), zplRunProc>);
static_assert(std::is_same_v<decltype(&zplClose), zplCloseProc>);
static_assert(std::is_same_v<decltype(&zplSendIPC), zplSendIPCProc>);
