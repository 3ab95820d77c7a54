/*
 * Defines the shared result buffer that the folder getters and the preference reader write into.
 */
#include "services/ResultBuffer.h"

char s_sTempPath[kTempPathSize];
