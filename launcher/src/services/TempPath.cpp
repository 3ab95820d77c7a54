/*
 * Defines s_sTempPath, a shared character buffer whose size is given by kTempPathSize.
 */
#include "services/TempPath.h"

char s_sTempPath[kTempPathSize];
