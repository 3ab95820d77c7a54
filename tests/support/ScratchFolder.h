#pragma once

#include <string>

namespace testsupport {

// A fresh folder of its own under TMPDIR (else /tmp), removed with everything
// in it, read-only parts included, when the object ends.  A folder that
// cannot be made throws, so that no test writes beside its intended place.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "gameshell");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // With the trailing separator that folder prefixes (a log folder) expect.
  std::string Prefix() const { return path_ + "/"; }

 private:
  std::string path_;
};

// Removes a folder tree whatever permissions the tests left on it.
void RemoveTree(const std::string& path);

}  // namespace testsupport
