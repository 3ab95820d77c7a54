#include "platform/appshell/Bundle.h"

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/files/RegularFile.h"

namespace appshell {
namespace {

// An info dictionary is small; anything larger is not one.
constexpr size_t kMaxInfoSize = 1 << 20;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string BundleContentsPrefix(const std::string& path) {
  const size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return std::string();
  const size_t before = path.rfind('/', last - 1);
  return before == std::string::npos ? std::string() : path.substr(0, before + 1);
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  // A full buffer may hold a cut name.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return std::string();
  path[n] = '\0';
  return path;
}

std::string BundleProgramPath(const char* argv0) {
  const std::string given = argv0 != nullptr ? argv0 : "";
  const std::string own = ExecutablePath();
  // A file replaced since the start is named "... (deleted)": no better than argv0.
  struct stat st;
  if (own.empty() || stat(own.c_str(), &st) != 0) return given;
  // Relative paths are refused even when they lead to Contents: the run
  // sequence changes the current folder and then uses the path again.
  if (given.size() > 1 && given[0] == '/' && SameFile(given, own)) {
    const std::string contents = BundleContentsPrefix(given);
    if (!contents.empty() && SameFile(contents, BundleContentsPrefix(own))) return given;
  }
  return own;
}

std::string InfoStringFromBytes(const char* data, size_t size, const char* key) {
  if (data == nullptr || size == 0 || size > kMaxInfoSize) return std::string();
  plist_t root = nullptr;
  plist_from_memory(data, static_cast<uint32_t>(size), &root);
  std::string result;
  if (root != nullptr && plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, key);
    if (node != nullptr && plist_get_node_type(node) == PLIST_STRING) {
      // Not plist_get_string_val: the library stops the process on a string
      // with a zero byte inside; such a value is cut there.
      uint64_t length = 0;
      const char* value = plist_get_string_ptr(node, &length);
      if (value != nullptr) result.assign(value, strnlen(value, static_cast<size_t>(length)));
    }
  }
  if (root != nullptr) plist_free(root);
  return result;
}

std::string InfoStringFromFile(const std::string& plistPath, const char* key) {
  std::string bytes;
  if (ReadRegularFile(plistPath.c_str(), kMaxInfoSize, &bytes) != RegularFileRead::kRead)
    return std::string();
  return InfoStringFromBytes(bytes.data(), bytes.size(), key);
}

std::string MainBundleInfoString(const char* key) {
  const std::string contents = BundleContentsPrefix(ExecutablePath());
  if (contents.empty()) return std::string();
  return InfoStringFromFile(contents + "Info.plist", key);
}

std::string ProcessName() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace appshell
