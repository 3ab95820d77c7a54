#include "log/LogFileName.h"

#include <cstdio>
#include <cstring>

void MakeLogFileName(const char* folder, const char* exeName, char* out, size_t size) {
  static const char kSuffix[] = ".txt";
  const size_t suffixLength = sizeof kSuffix - 1;
  if (size == 0) return;
  out[0] = '\0';
  if (size <= suffixLength) return;

  // Room for the stem alone first; the suffix always gets its place.
  std::snprintf(out, size - suffixLength, "%s%s", folder, exeName);
  size_t length = std::strlen(out);
  if (length > 4 && out[length - 4] == '.') {
    length -= 4;
    out[length] = '\0';
  }
  std::memcpy(out + length, kSuffix, sizeof kSuffix);
}
