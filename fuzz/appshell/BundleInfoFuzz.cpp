// Any bytes as a bundle's Info.plist: the name read from it is text without
// a zero byte, and the reading ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/appshell/Bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name =
      appshell::InfoStringFromBytes(reinterpret_cast<const char*>(data), size, "CFBundleName");
  if (name.find('\0') != std::string::npos) abort();
  return 0;
}
