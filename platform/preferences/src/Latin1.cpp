/*
 * Converts between Latin-1 and UTF-8 one byte at a time. Bytes from 0x80 up become two-byte
 * sequences, and decoding accepts only ASCII and the lead bytes 0xC2 and 0xC3, which cover
 * U+0080..U+00FF.
 */
#include "Latin1.h"

std::string Latin1ToUtf8(const char* latin1) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(latin1); *p != 0; ++p) {
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      out += static_cast<char>(0xC0 | (*p >> 6));
      out += static_cast<char>(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

bool Utf8ToLatin1(const char* utf8, std::string* latin1) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0; ++p) {
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else if ((*p == 0xC2 || *p == 0xC3) && (p[1] & 0xC0) == 0x80) {
      // For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      out += static_cast<char>(((*p & 0x03) << 6) | (p[1] & 0x3F));
      ++p;
    } else {
      return false;
    }
  }
  *latin1 = std::move(out);
  return true;
}
