#pragma once

#include <cstddef>

// The user's standard folders, located the way a Linux session knows them.
// A folder reference holds the folder's path; FSRefMakePath turns it into text.

enum FolderDomain { kUserDomain };
enum FolderType { kCurrentUserFolderType };

constexpr int kFolderNoErr = 0;
constexpr int kFolderNotFoundErr = -1;  // the platform knows no such folder
constexpr int kFolderPathTooLongErr = -2;

struct FSRef {
  char path[4096];
};

// The home folder: $HOME when it is set and not empty, else the password
// database's entry for the real user.  create is accepted for symmetry with the
// other folder kinds; the home folder is never created.
int FSFindFolder(FolderDomain domain, FolderType type, bool create, FSRef* ref);

// Copies the reference's path into path (size bytes with the NUL).
int FSRefMakePath(const FSRef* ref, char* path, size_t size);
