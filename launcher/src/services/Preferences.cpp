/*
 * Reads, writes and removes string preferences in the platform store, under an identifier built
 * from the game name. Each call builds that identifier with BuildPreferenceAppID first and gives
 * up when the key is null or the identifier cannot be built. A nonzero scope selects the all-users
 * store, and zero selects the current user's. Writes and removals are synchronized at once, and
 * that result is what they report. A read copies its value into the shared s_sTempPath buffer,
 * which the next getter call overwrites.
 */
#include "launcher/Preferences.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/preferences/PrefsStore.h"
#include "services/PreferenceAppID.h"
#include "services/ResultBuffer.h"

namespace {

PrefsUser UserFor(int scope) {
  return scope != 0 ? kPrefsAnyUser : kPrefsCurrentUser;
}

}  // namespace

bool BuildPreferenceAppID(const char* app, char (&appID)[kPreferenceAppIDSize]) {
  appID[0] = '\0';
  if (app == nullptr) return false;
  // snprintf returns the length the full text would need, so a cut identifier shows as n of 256 or
  // more; for example, a 250-character app gives 12 + 250 = 262.
  int n = app[0] == '!' ? snprintf(appID, sizeof appID, "%s", app + 1)
                        : snprintf(appID, sizeof appID, "com.qmworks.%s", app);
  if (n < 0 || static_cast<size_t>(n) >= sizeof appID) {
    // The cut text is cleared, so a failed build always leaves an empty identifier.
    appID[0] = '\0';
    return false;
  }
  return true;
}

int SetSystemPreference(int scope, const char* app, const char* key, const char* value) {
  char appID[kPreferenceAppIDSize];
  if (key == nullptr || value == nullptr || !BuildPreferenceAppID(app, appID)) return 0;
  PrefsSetValue(key, value, appID, UserFor(scope));
  return PrefsSynchronize(appID, UserFor(scope)) ? 1 : 0;
}

const char* GetSystemPreference(int scope, const char* app, const char* key, const char* defaultValue) {
  char appID[kPreferenceAppIDSize];
  if (key == nullptr || !BuildPreferenceAppID(app, appID)) return defaultValue;
  std::string value;
  // A value of 1024 bytes or more would not fit with its NUL, so the caller gets the default
  // instead of a cut value.
  if (!PrefsCopyValue(key, appID, UserFor(scope), &value) || value.size() >= kTempPathSize)
    return defaultValue;
  // The size plus one copies the terminating NUL as well.
  memcpy(s_sTempPath, value.c_str(), value.size() + 1);
  return s_sTempPath;
}

int RemoveSystemPreference(int scope, const char* app, const char* key) {
  char appID[kPreferenceAppIDSize];
  if (key == nullptr || !BuildPreferenceAppID(app, appID)) return 0;
  // A removal is a set with a null value, followed by the same synchronization a write uses.
  PrefsSetValue(key, nullptr, appID, UserFor(scope));
  return PrefsSynchronize(appID, UserFor(scope)) ? 1 : 0;
}
