#pragma once

#include "launcher/LauncherExport.h"

// String values in the system preferences store, per application, for the
// current host.  scope 0 is the current user, any other value all users.  app
// names the application: "com.qmworks.<app>", or, when it begins with "!", the
// rest of it taken as the identifier itself.  Keys and values are ISO Latin-1.

// 1 when the value is stored durably, 0 otherwise.
LAUNCHER_API int SetSystemPreference(int scope, const char* app, const char* key, const char* value);

// The stored text, in the launcher's shared 1024-byte buffer (overwritten by
// the next call here or of a folder getter), or defaultValue when there is no
// such string value.
LAUNCHER_API const char* GetSystemPreference(int scope, const char* app, const char* key,
                                             const char* defaultValue);

// 1 when the store durably no longer holds the key, 0 otherwise.
LAUNCHER_API int RemoveSystemPreference(int scope, const char* app, const char* key);
