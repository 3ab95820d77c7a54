// The dynamic loader wrappers.  The original platform's loader found a bare
// file name in the current directory; the Linux loader does not look there,
// so LoadDll does that first itself.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "binding/LoaderPolicy.h"
#include "launcher/HostServices.h"

namespace {
std::atomic<bool> s_currentDirTrusted{true};
}

void SetCurrentDirTrusted(bool trusted) {
  s_currentDirTrusted = trusted;
}
bool IsCurrentDirTrusted() {
  return s_currentDirTrusted;
}

void* LoadDll(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  if (std::strchr(path, '/') == nullptr && IsCurrentDirTrusted()) {
    const std::string local = std::string("./") + path;
    if (access(local.c_str(), F_OK) == 0) return dlopen(local.c_str(), RTLD_LAZY);
  }
  return dlopen(path, RTLD_LAZY);
}

int FreeDll(void* handle) {
  return handle == nullptr ? -1 : dlclose(handle);
}

void* GetDllSymbol(void* handle, const char* name) {
  if (handle == nullptr || name == nullptr) return nullptr;
  return dlsym(handle, name);
}

const char* GetDllError() {
  const char* text = dlerror();
  return text != nullptr ? text : "";
}
