// A game as small as an engine maker's first: it plays one tone through the
// mixer and ends when the tone has.  The messages the launcher hands it (the
// documents it is opened with) are appended, one a line, to the file named
// by TONEGAME_MESSAGES.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "launcher/HostServices.h"
#include "sonomix/dsWrapApi.h"

#define ENGINE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {
dsWrapApi* s_pMixer = nullptr;
}

ENGINE_ENTRY int zplGetAppName(char* shortName, char* longName, char* appId, int* build) {
  std::snprintf(shortName, kHostNameSize, "Tone");
  std::snprintf(longName, kHostNameSize, "ToneGame");
  std::snprintf(appId, kHostNameSize, "tonegame");
  *build = 1;
  return 0;
}

ENGINE_ENTRY int zplCreate(int, char**) {
  s_pMixer = dsWrapGetApi(g_UserPath);
  return s_pMixer != nullptr ? 0 : 1;
}

ENGINE_ENTRY int zplRun(void) {
  // The Resources folder is the current directory.
  const unsigned int voice = s_pMixer->CreateBufferAndSource("tone.wav", 0);
  if (voice == 0) {
    Logf("[tone] tone.wav did not load\n");
    return 0;
  }
  s_pMixer->Play(voice, 0);
  for (int waited = 0; s_pMixer->GetStatus(voice) == 1 && waited < 10000; waited += 20) SDL_Delay(20);
  s_pMixer->FreeBuffer(voice);
  return 0;
}

ENGINE_ENTRY int zplClose(void) {
  if (s_pMixer != nullptr) s_pMixer->Release();
  s_pMixer = nullptr;
  return 0;
}

ENGINE_ENTRY int zplSendIPC(const char* message) {
  const char* path = std::getenv("TONEGAME_MESSAGES");
  if (path == nullptr) return 0;
  if (FILE* out = std::fopen(path, "a")) {
    std::fprintf(out, "%s\n", message);
    std::fclose(out);
  }
  return 0;
}
