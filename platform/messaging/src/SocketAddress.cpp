/*
 * Fills a Unix socket address that reaches `name` through the open folder's /proc/self/fd entry,
 * and rejects any name that is not one plain path component or that would not fit the address.
 */
#include "SocketAddress.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

bool MakeSocketAddress(int folderFd, const std::string& name, sockaddr_un* address, socklen_t* length) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  const int n = std::snprintf(address->sun_path, sizeof address->sun_path, "/proc/self/fd/%d/%s", folderFd,
                              name.c_str());
  // snprintf reports the length it needed, so n at or above the buffer size means truncation; the
  // length counts the terminating NUL, so with fd 3 and "s" the 17-character path gives
  // offsetof(sun_path) + 18.
  if (n < 0 || static_cast<size_t>(n) >= sizeof address->sun_path) return false;
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(n) + 1);
  return true;
}
