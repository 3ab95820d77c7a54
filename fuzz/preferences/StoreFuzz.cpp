// Any bytes as a store file, read as the store reads them.  What reads as a
// store is written back as the store's XML, and that reads again as a store
// holding every value the game could read before and the one just set: a
// store once read is never taken for a damaged one and moved aside by a later
// write, nor loses a value on the way.
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Latin1.h"
#include "StoreBytes.h"

namespace {

std::string Xml(plist_t dict) {
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  if (xml == nullptr) abort();
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plist_t dict = StoreDictFromBytes(reinterpret_cast<const char*>(data), size);
  if (dict == nullptr) return 0;
  const char* keys[] = {"Volume", "K\xC3\xA9y", "PSN"};
  std::string before[3];
  bool found[3];
  for (int k = 0; k < 3; ++k) {
    std::string latin1;
    found[k] = StoreStringValue(dict, keys[k], &before[k]);
    if (found[k] && Utf8ToLatin1(before[k].c_str(), &latin1) && latin1.find('\0') != std::string::npos)
      abort();
  }
  // A write adds to what was read.
  plist_dict_set_item(dict, "PSN", plist_new_string("0000303900000000"));
  found[2] = true;
  before[2] = "0000303900000000";

  const std::string written = Xml(dict);
  plist_free(dict);
  plist_t again = StoreDictFromBytes(written.data(), written.size());
  if (again == nullptr) abort();
  for (int k = 0; k < 3; ++k) {
    std::string after;
    if (StoreStringValue(again, keys[k], &after) != found[k] || (found[k] && after != before[k])) abort();
  }
  plist_free(again);
  return 0;
}
