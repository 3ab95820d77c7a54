#include "platform/appshell/Bundle.h"

#include <plist/plist.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace appshell {
namespace {

// An info dictionary is small; anything larger is not one.
constexpr size_t kMaxInfoSize = 1 << 20;

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = '\0';
  return path;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string InfoStringFromBytes(const char* data, size_t size, const char* key) {
  if (data == nullptr || size == 0 || size > kMaxInfoSize) return std::string();
  plist_t root = nullptr;
  plist_from_memory(data, static_cast<uint32_t>(size), &root);
  std::string result;
  if (root != nullptr && plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, key);
    if (node != nullptr && plist_get_node_type(node) == PLIST_STRING) {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      if (value != nullptr) result = value;
      std::free(value);
    }
  }
  if (root != nullptr) plist_free(root);
  return result;
}

std::string InfoStringFromFile(const std::string& plistPath, const char* key) {
  std::ifstream in(plistPath, std::ios::binary);
  if (!in) return std::string();
  std::string bytes;
  bytes.resize(kMaxInfoSize + 1);
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return InfoStringFromBytes(bytes.data(), bytes.size(), key);
}

std::string MainBundleInfoString(const char* key) {
  // Name.app/Contents/MacOS/Name -> Name.app/Contents/Info.plist
  const std::string contents = ParentOf(ParentOf(ExecutablePath()));
  if (contents.empty()) return std::string();
  return InfoStringFromFile(contents + "/Info.plist", key);
}

std::string ProcessName() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace appshell
