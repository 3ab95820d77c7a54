/*
 * Small text helpers: one finds the file name in a path, one finds the extension in a name, and
 * two convert bytes to and from uppercase hexadecimal text. BytesToHex writes two digits per byte.
 * HexToBytes reads that form back, and it also accepts a 0x prefix, a trailing l or L, and an odd
 * number of digits.
 */
#include "launcher/TextHelpers.h"

#include <cstring>

namespace {

const char hex[] = "0123456789ABCDEF";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* GetFileName(const char* path) {
  if (path == nullptr) return "";
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // Any of '/', ':' or '\\' counts as a separator, so "a/b:c" gives "c".
    if (*p == '/' || *p == ':' || *p == '\\') name = p + 1;
  }
  return name;
}

const char* GetFileExt(const char* name) {
  if (name == nullptr) return "";
  const char* end = name + strlen(name);
  const char* dot = strrchr(name, '.');
  // When there is no dot, or a backslash follows the last dot, the result is the empty string at
  // the name's end; "a.b\\c" gives "".
  if (dot == nullptr || strchr(dot, '\\') != nullptr) return end;
  return dot + 1;
}

int BytesToHex(const unsigned char* data, int length, char* out, int outSize) {
  if (out == nullptr || outSize < 1 || length < 0 || (data == nullptr && length > 0)) return 0;
  int room = outSize;
  char* o = out;
  for (int i = 0; i < length; ++i) {
    // Two bytes are taken from the room before each write, and room <= 0 keeps one byte for the
    // NUL. With outSize 5, two bytes fit (5 → 3 → 1), but with outSize 4 the second byte fails.
    room -= 2;
    if (room <= 0) return 0;
    *o++ = hex[data[i] >> 4];
    *o++ = hex[data[i] & 15];
  }
  *o = '\0';
  return 1;
}

int HexToBytes(const char* text, unsigned char* out, int outSize, int textLength) {
  if (text == nullptr) return 0;
  // A caller's length may run past the text's NUL; nothing beyond it is read,
  // and the NUL itself counts as a bad digit.
  size_t limit = textLength < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(textLength));
  long length = textLength < 0 ? static_cast<long>(limit) : textLength;
  auto at = [&](long i) -> char { return i < static_cast<long>(limit) ? text[i] : '\0'; };

  long first = 0;
  // The prefix is skipped only when more than two characters are given, so "0x" alone is read as
  // digits and fails.
  if (length > 2 && at(0) == '0' && (at(1) == 'x' || at(1) == 'X')) first = 2;
  // A trailing l or L is dropped from the digit count.
  if (length > first && (at(length - 1) == 'l' || at(length - 1) == 'L')) --length;
  long digits = length - first;
  // An odd count rounds up: "ABC" needs 2 bytes and is written as 0x0A, then 0xBC.
  long bytes = (digits + 1) / 2;
  if (digits <= 0 || bytes > outSize || out == nullptr) return 0;

  int written = 0;
  long i = first;
  // With an odd count, the first digit alone forms the first byte, and the rest are read in pairs.
  if (digits % 2 != 0) {
    int d = HexDigit(at(i++));
    if (d < 0) return 0;
    out[written++] = static_cast<unsigned char>(d);
  }
  for (; i < length; i += 2) {
    int hi = HexDigit(at(i));
    int lo = HexDigit(at(i + 1));
    if (hi < 0 || lo < 0) return 0;
    out[written++] = static_cast<unsigned char>(hi << 4 | lo);
  }
  // The result is the number of bytes written, or 0 on any bad digit; when a digit is bad, some of
  // out may already have been written.
  return written;
}
