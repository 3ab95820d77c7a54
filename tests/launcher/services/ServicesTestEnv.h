#pragma once

#include <string>

#include "support/FileText.h"

// Every test process gets its own scratch folder, which is also its home
// folder, and an all-users preferences folder and a runtime folder
// ($XDG_RUNTIME_DIR) inside it.
const std::string& ScratchDir();
std::string ScratchPath(const std::string& name);  // a fresh, unique path inside the scratch folder

bool WriteTextFile(const std::string& path, const std::string& text);
bool Exists(const std::string& path);  // without following a final link
bool IsLink(const std::string& path);
void MakeFolders(const std::string& path);

// Runs a block with another current directory and restores the old one.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& path);
  ~ScopedCurrentDir();

 private:
  std::string m_sOld;
};
