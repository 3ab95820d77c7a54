/*
 * Makes a uniquely named folder through mkdtemp and removes it, with everything under it, when the
 * object ends. RemoveTree does that removal and can also be called on its own for trees the tests
 * made elsewhere.
 */
#include "support/ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace testsupport {

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  // When no temporary folder can be found, /tmp is used instead of failing.
  if (ec) base = "/tmp";
  const std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp rewrites the six X's in place, so it needs a writable, NUL-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr)
    throw std::runtime_error("cannot make a scratch folder " + pattern + ": " + std::strerror(errno));
  path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
  RemoveTree(path_);
}

void RemoveTree(const std::string& path) {
  // An empty path returns at once without touching the filesystem.
  if (path.empty()) return;
  std::error_code ec;
  // A folder without write or search permission keeps its entries; open
  // every folder up before removing.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A symlink to a folder is left alone, so permissions outside the tree are never changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // Every step reports through `ec` rather than throwing, so the destructor cannot throw.
  fs::remove_all(path, ec);
}

}  // namespace testsupport
