/*
 * Formats a packed version word as text: the top three bytes give major, minor and build, and the
 * low byte picks the release word.
 */
#include <cstdio>

#include "common/VersionString.h"

namespace {

const char* ReleaseWord(unsigned int code) {
  switch (code) {
    case 0x00: return "EXPERIMENTAL";
    case 0x10: return "ALPHA";
    case 0x20: return "BETA";
    case 0xF0: return "RELEASE";
    default: return "<UNDEFINED RELEASE CODE>";
  }
}

}  // namespace

const char* cvMakeVersionString(unsigned int version) {
  static char buf[256];
  // For example, 0x01020310 gives "1.2.3 ALPHA".
  snprintf(buf, sizeof buf, "%i.%i.%i %s", (version >> 24) & 0xFF, (version >> 16) & 0xFF,
           (version >> 8) & 0xFF, ReleaseWord(version & 0xFF));
  return buf;
}
