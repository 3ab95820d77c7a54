#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

// The address of a socket file inside an open folder.  It goes through the
// folder's descriptor (/proc/self/fd/N/name), so a long folder path still fits
// the address's 108 bytes and the folder checked when it was opened is the one
// used.  False when the name does not fit or is not a plain file name.
bool MakeSocketAddress(int folderFd, const std::string& name, sockaddr_un* address, socklen_t* length);
