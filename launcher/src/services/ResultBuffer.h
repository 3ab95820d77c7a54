#pragma once

#include <cstddef>

// The launcher's one result buffer for the folder getters and the preference
// reader.  Every call of any of them overwrites it; callers copy what they keep.
constexpr size_t kTempPathSize = 1024;
extern char s_sTempPath[kTempPathSize];
