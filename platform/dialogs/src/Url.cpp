#include <thread>

#include "Spawn.h"
#include "platform/dialogs/Dialogs.h"

namespace dialogs {
namespace {

bool IsPlainAddress(const char* address) {
  if (address == nullptr || address[0] == '\0' || address[0] == '-') return false;
  for (const char* p = address; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

int OpenURL(const char* address) {
  if (!IsPlainAddress(address)) return -1;
  const std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) return -1;
  const pid_t pid = Spawn(opener, {"xdg-open", address}, false, true);
  if (pid < 0) return -1;
  // The caller does not wait; a detached thread reaps the handler so that it
  // never lingers as a zombie.  Should the process end first, init adopts it.
  std::thread([pid] { WaitForExit(pid); }).detach();
  return 0;
}

}  // namespace dialogs
