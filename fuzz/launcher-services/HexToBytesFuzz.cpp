// Byte 0 picks the output room, byte 1 the text length the caller claims; the
// rest is the text.  Nothing is written past the room, and what a successful
// reading gives converts back to the same digits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/TextHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int outSize = data[0] % 40;
  int claimed = data[1] == 0xFF ? -1 : data[1];
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  unsigned char out[64];
  memset(out, 0xA5, sizeof out);
  int bytes = HexToBytes(text.c_str(), out, outSize, claimed);
  if (bytes < 0 || bytes > outSize) abort();
  for (size_t i = static_cast<size_t>(outSize); i < sizeof out; ++i) {
    if (out[i] != 0xA5) abort();
  }
  if (bytes > 0) {
    char hex[2 * sizeof out + 1];
    if (BytesToHex(out, bytes, hex, sizeof hex) != 1) abort();
    unsigned char again[64];
    if (HexToBytes(hex, again, sizeof again, -1) != bytes || memcmp(out, again, bytes) != 0) abort();
  }
  return 0;
}
