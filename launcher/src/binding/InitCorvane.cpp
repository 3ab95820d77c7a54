/*
 * Loads the engine library named by g_DllName into g_Dll on first use and fills the five zpl
 * function slots from it, alerting the player when either step fails; UnloadCorvane clears four of
 * those slots.
 */
#include "launcher/HostServices.h"

namespace {

// The symbol's address from g_Dll, cast to the slot's function type; null when the library has no
// such name.
template <typename Proc>
Proc Lookup(const char* name) {
  return reinterpret_cast<Proc>(GetDllSymbol(g_Dll, name));
}

}  // namespace

int InitCorvane() {
  // A library loaded by an earlier call is kept, so a later call only looks the symbols up again.
  if (g_Dll == nullptr) {
    g_Dll = LoadDll(g_DllName);
    if (g_Dll == nullptr) {
      Alertf("ERROR\n\nCan't load %s!\nError: %s", g_DllName, GetDllError());
      return 0;
    }
  }
  // All five are looked up even when one is missing: the slots keep whatever
  // the look-ups found.
  zplGetAppName = Lookup<zplGetAppNameProc>("zplGetAppName");
  zplCreate = Lookup<zplCreateProc>("zplCreate");
  zplRun = Lookup<zplRunProc>("zplRun");
  zplClose = Lookup<zplCloseProc>("zplClose");
  zplSendIPC = Lookup<zplSendIPCProc>("zplSendIPC");
  if (zplGetAppName && zplCreate && zplRun && zplClose && zplSendIPC) return 1;

  Alertf("ERROR\n\n missing symbols in %s!", g_DllName);
  Logf("[InitCorvane] GetDllSymbol FAILED\n");
  return 0;
}

void UnloadCorvane() {
  zplGetAppName = nullptr;
  zplCreate = nullptr;
  zplRun = nullptr;
  zplClose = nullptr;
}
