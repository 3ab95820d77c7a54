#pragma once

#include <string>

// Opens a folder that only this user can enter, for rendezvous files.  With
// create set, a missing folder is made (mode 0700); its parent must exist.
// The folder is never followed through a symbolic link and is checked once
// open: a real folder, owned by the effective user, with no access at all for
// group and others.  Returns a close-on-exec descriptor, or -1 with the reason
// in error.
int OpenPrivateFolder(const std::string& path, bool create, std::string* error);
