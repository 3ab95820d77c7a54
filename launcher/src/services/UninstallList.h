#pragma once

#include <cstdio>
#include <functional>

// One record of "uninstall.log" that is to be carried out.
struct UninstallRecord {
  enum Kind { kFile, kFolder, kPattern, kSelf };
  Kind kind;
  const char* path;     // File, Folder: the path; Pattern: the folder ("" for the current one)
  const char* pattern;  // Pattern only
};

constexpr size_t kUninstallKeyMax = 32;
constexpr size_t kUninstallValueMax = 512;

// Reads the list from its current position to the end and reports every
// well-formed record, in file order.  Records are "Key:data"; keys are
// matched ignoring case, white space before a key is skipped, and unknown keys
// read nothing after their colon.  A record that would not fit (a key over 32
// characters, a value or folder over 512), an empty value, a value holding a
// NUL byte, or a Pattern whose folder does not end on its own line with a
// colon is dropped whole and the reading goes on behind it.
void ReadUninstallList(FILE* list, const std::function<void(const UninstallRecord&)>& onRecord);

// For a game installed for every user and uninstalled by one of them: carries
// out only the records of "uninstall.log" that lie inside this user's home
// folder, and leaves the list, which belongs to the installation, in place.
void RemoveUsersOwnData();
