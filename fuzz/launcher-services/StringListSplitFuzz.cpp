// Byte 0 is the separator, byte 1 the trim and keepTabs flags, the rest the
// text.  Every item must lie inside the list's own text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  char separator = static_cast<char>(data[0]);
  // Bit 0 of byte 1 sets trim and bit 1 sets keepTabs; the other six bits are ignored.
  int trim = data[1] & 1;
  int keepTabs = (data[1] >> 1) & 1;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  SStringList list;
  int count = list.Split(text.c_str(), separator, trim, 0, keepTabs);
  if (count != list.m_nCount || count < 0) abort();
  // strlen stops at the first NUL, so an input with embedded zero bytes is split only up to there,
  // and items are checked against that span.
  size_t length = strlen(text.c_str());
  // The range runs one index past each end, so both -1 and count must give an empty item.
  for (int i = -1; i <= count; ++i) {
    const char* item = list.GetItem(i);
    if (i >= 0 && i < count && list.m_pOffsets[i] >= 0) {
      if (item < list.m_pText || item > list.m_pText + length) abort();
      if (item + strlen(item) > list.m_pText + length) abort();
    } else if (item[0] != '\0') {
      abort();
    }
    if (list[i] != item) abort();
    list.GetItemAsInt(i);
    list.GetItemAsFloat(i);
    int found = list.FindItem(item);
    // An earlier equal item may be found first, so found may be below i but never above it.
    if (i >= 0 && i < count && (found < 0 || found > i)) abort();
  }
  list.CharCount(separator);
  list.TrimItems(keepTabs);
  if (list.Split(text.c_str(), separator, !trim, 0, keepTabs) != count) abort();
  return 0;
}
