/*
 * Creates the one Tunebox on first call and returns it afterwards.
 */
#include "Tunebox.h"

Tunebox* g_Tunebox = nullptr;

extern "C" TUNEBOX_API TuneboxApi* TuneboxGetApi() {
  if (g_Tunebox == nullptr) g_Tunebox = new Tunebox();
  return g_Tunebox;
}
