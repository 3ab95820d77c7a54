#include "StoreBytes.h"

#include <cstdint>
#include <cstring>

namespace {

plist_t DictFromBytes(const char* data, size_t size) {
  if (data == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(data, static_cast<uint32_t>(size), &root);
  if (root != nullptr && plist_get_node_type(root) != PLIST_DICT) {
    plist_free(root);
    root = nullptr;
  }
  return root;
}

}  // namespace

plist_t StoreDictFromBytes(const char* data, size_t size) {
  plist_t read = DictFromBytes(data, size);
  if (read == nullptr) return nullptr;
  // The store is written as XML, and a binary list can hold what XML gives
  // back otherwise (a key twice, text with a zero byte): a value set on the
  // dictionary as read could then read back as another.  So the store holds
  // the dictionary as its XML gives it back.
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(read, &xml, &length);
  plist_free(read);
  if (xml == nullptr) return nullptr;
  plist_t dict = DictFromBytes(xml, length);
  plist_to_xml_free(xml);
  return dict;
}

bool StoreStringValue(plist_t dict, const char* key, std::string* utf8) {
  plist_t item = plist_dict_get_item(dict, key);
  if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return false;
  // Not plist_get_string_val: the library stops the process on a string
  // with a zero byte inside, which a store file may well hold.
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(item, &length);
  if (text == nullptr || strlen(text) != length) return false;
  utf8->assign(text, static_cast<size_t>(length));
  return true;
}
