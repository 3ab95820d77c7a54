#include "dialogs/ShortText.h"

#include <cstdio>
#include <cstring>

size_t Utf8CutLength(const char* text, size_t length) {
  // Walk back over continuation bytes to the lead byte of the last sequence
  // and keep that sequence only when it is complete.
  size_t start = length;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && length - start < 3)
    --start;
  if (start == 0) return length;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  size_t need;
  if (lead < 0x80) return length;
  if ((lead & 0xE0) == 0xC0)
    need = 2;
  else if ((lead & 0xF0) == 0xE0)
    need = 3;
  else if ((lead & 0xF8) == 0xF0)
    need = 4;
  else
    return length;  // not UTF-8 at all: bytes are bytes
  const size_t have = length - (start - 1);
  return have >= need ? length : start - 1;
}

char* FormatShortText(char (&buffer)[kShortTextBufferSize], const char* format, va_list args) {
  int n = std::vsnprintf(buffer + 1, sizeof buffer - 1, format, args);
  if (n < 0) buffer[1] = '\0';
  size_t length = std::strlen(buffer + 1);
  if (length > kShortTextMax) length = Utf8CutLength(buffer + 1, kShortTextMax);
  buffer[1 + length] = '\0';
  buffer[0] = static_cast<char>(static_cast<unsigned char>(length));
  return buffer + 1;
}
