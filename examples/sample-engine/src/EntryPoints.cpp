// The five entry points the launcher looks up by name in corvanec.dylib.
//
// This file deliberately does not include the launcher's chief header: that
// header declares the launcher's slots, variables with these very names, and
// a definition here would clash with them.  The library is linked with
// -Wl,-Bsymbolic so that its own references bind to these functions rather
// than to those variables.
#include "SampleGame.h"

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
