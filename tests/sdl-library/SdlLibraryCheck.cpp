// Linked into the test programs that also run on another SDL 1.2 library.
// When GAMESHELL_SDL_EXPECT names the folder that library lives in, the run
// must show that SDL was really taken from there: this process, if it maps
// SDL, and every process started meanwhile that maps SDL (they report
// through the preloaded probe, into a folder made for this run) must have
// loaded it from that folder, and at least one of them must have run SDL at
// all.  Without the variable nothing is checked.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SdlLibraryFind.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The 1.2 interface over SDL 2 numbers itself from 1.2.50 on.
bool IsReimplementation(const std::string& version) {
  int major = 0, minor = 0, patch = 0;
  return std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch) == 3 && major == 1 && minor == 2 &&
         patch >= 50;
}

class SdlLibraryCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* expected = std::getenv("GAMESHELL_SDL_EXPECT");
    if (expected == nullptr || *expected == '\0') return;
    expected_ = fs::weakly_canonical(expected).string();
    evidence_ = std::make_unique<testsupport::ScratchFolder>("sdl-evidence");
    setenv("GAMESHELL_SDL_EVIDENCE", evidence_->path().c_str(), 1);
  }

  void TearDown() override {
    if (expected_.empty()) return;
    std::vector<std::string> lines;
    char own[PATH_MAX + 64];
    if (SdlLibraryDescribe(own, sizeof own)) lines.push_back(std::string("this test: ") + own);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(evidence_->path(), ec)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);)
        lines.push_back("process " + entry.path().filename().string() + ": " + line);
    }
    evidence_.reset();
    unsetenv("GAMESHELL_SDL_EVIDENCE");

    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    EXPECT_FALSE(lines.empty()) << "no process of this run mapped SDL 1.2: nothing shows it ran on "
                                << expected_;
    for (const std::string& line : lines) {
      const size_t colon = line.find(": ");
      const size_t tab = line.rfind('\t');
      const fs::path library = line.substr(colon + 2, tab - colon - 2);
      const std::string version = line.substr(tab + 1);
      EXPECT_EQ(fs::weakly_canonical(library.parent_path()).string(), expected_)
          << "SDL came from elsewhere:\n"
          << all;
      EXPECT_TRUE(IsReimplementation(version)) << "SDL reports version " << version << ":\n" << all;
    }
  }

 private:
  std::string expected_;
  std::unique_ptr<testsupport::ScratchFolder> evidence_;
};

// Registered before main runs; gtest owns the object.
const auto* const kCheck = ::testing::AddGlobalTestEnvironment(new SdlLibraryCheck);

}  // namespace
