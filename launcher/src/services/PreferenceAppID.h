#pragma once

#include <cstddef>

constexpr size_t kPreferenceAppIDSize = 256;

// The preferences application identifier for a game name: "com.qmworks.<app>",
// or, when app begins with "!", the rest of app unchanged.  False for a null
// app and for one whose identifier does not fit the buffer.
bool BuildPreferenceAppID(const char* app, char (&appID)[kPreferenceAppIDSize]);
