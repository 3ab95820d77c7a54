#include "StoreBytes.h"

#include <cstdint>

plist_t StoreDictFromBytes(const char* data, size_t size) {
  if (data == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(data, static_cast<uint32_t>(size), &root);
  if (root != nullptr && plist_get_node_type(root) != PLIST_DICT) {
    plist_free(root);
    root = nullptr;
  }
  return root;
}
