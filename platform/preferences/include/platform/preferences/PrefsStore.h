#pragma once

#include <string>

// The preferences store.  A domain is one application identifier in one scope
// for the current host, kept as an XML property list:
//   current user:  <home>/.config/gameshell/preferences/<identifier>.<host>.plist
//   all users:     /var/lib/gameshell/preferences/<identifier>.<host>.plist,
//                  or $QMW_PREFS_ALL_USERS_DIR/<identifier>.<host>.plist
// Keys and values are handed in and out as ISO Latin-1 byte strings and kept
// as text that converts back to exactly those bytes.

enum PrefsUser { kPrefsCurrentUser, kPrefsAnyUser };

// Stages a value (or, with value null, the removal of the key) for the domain;
// nothing reaches the file before PrefsSynchronize.
void PrefsSetValue(const char* key, const char* value, const char* appID, PrefsUser user);

// Writes the domain with every staged change: to a temporary file, flushed to
// the disk, renamed over the old file.  True only when all of that happened;
// the staged changes are dropped either way.  What is at the domain's path
// and holds no store (bytes that are no property list or whose root is not a
// dictionary, a folder, a FIFO) is never written over: it is first moved to
// "<file>.damaged-YYYYMMDD-HHMMSS" (local time; "-2", "-3" ... when taken)
// and named on standard error, and a new store is started.  A file that
// cannot be read now (no permission, a read error) is left alone and the
// write fails.  A file of no bytes holds nothing and counts as an empty store.
bool PrefsSynchronize(const char* appID, PrefsUser user);

// The string value of key as Latin-1 (staged changes included); false when
// there is none, it is not a string, it has characters beyond Latin-1, or the
// store cannot be read.
bool PrefsCopyValue(const char* key, const char* appID, PrefsUser user, std::string* value);

// The domain's file; false for an identifier that cannot name a file in the
// store's folder (empty, ".", "..", a "/" or too long) or no known home.
// With createFolder the folder is made when missing.
bool PrefsDomainFile(const char* appID, PrefsUser user, bool createFolder, std::string* path);
