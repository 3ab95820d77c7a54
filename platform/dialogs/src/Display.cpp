/*
 * Decides whether a desktop can be reached by actually connecting to the display server's Unix
 * socket, not by the environment variables alone. A relative Wayland socket name is resolved
 * against XDG_RUNTIME_DIR. An X display of the form [host]:N maps to socket X<N> under
 * /tmp/.X11-unix, tried first in the abstract namespace and then as a file. Each probe opens one
 * connection and closes it at once.
 */
#include "Display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dialogs {
namespace {

// Connects to a unix socket by path; an abstract socket's name starts with
// '\0'.
bool CanConnect(const std::string& name) {
  sockaddr_un address;
  // The >= keeps a byte of sun_path free for a path's terminator, which the zeroed address then
  // supplies.
  if (name.empty() || name.size() >= sizeof address.sun_path) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // An abstract name is exactly its bytes; a path includes its terminator.
  const bool abstract = name[0] == '\0';
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return ok;
}

bool WaylandReachable(const char* display) {
  if (display == nullptr || *display == '\0') return false;
  std::string path = display;
  // A relative name such as "wayland-0" becomes "$XDG_RUNTIME_DIR/wayland-0".
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  return CanConnect(path);
}

bool X11Reachable(const char* display) {
  if (display == nullptr || *display == '\0') return false;
  const std::string text = display;
  // rfind takes the last colon: "localhost:10.0" has host "localhost", while ":1" and "unix:1"
  // lead to the local socket probe.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  if (!host.empty() && host != "unix") return true;  // over the network: trusted
  std::string number;
  // Only the digits right after the colon count: ":1.0" gives "1" and socket /tmp/.X11-unix/X1;
  // more than nine digits are refused.
  for (size_t k = colon + 1; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) number += text[k];
  if (number.empty() || number.size() > 9) return false;
  const std::string socketPath = "/tmp/.X11-unix/X" + number;
  return CanConnect(std::string(1, '\0') + socketPath) || CanConnect(socketPath);
}

}  // namespace

bool DesktopReachable() {
  return WaylandReachable(std::getenv("WAYLAND_DISPLAY")) || X11Reachable(std::getenv("DISPLAY"));
}

}  // namespace dialogs
