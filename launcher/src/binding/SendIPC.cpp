// Beside the binding that fills zplSendIPC: what is handed to the engine, and
// held until there is one, depends on that slot alone.
#include <cstdio>

#include "launcher/HostServices.h"

void SendIPC(const char* message) {
  if (message == nullptr) return;
  if (zplSendIPC != nullptr) {
    Logf("[SendIPC] %s\n", message);
    zplSendIPC(message);
    return;
  }
  if (message != g_sDelayedIPC) snprintf(g_sDelayedIPC, sizeof g_sDelayedIPC, "%s", message);
}
