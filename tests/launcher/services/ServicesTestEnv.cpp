/*
 * Gives each test process one scratch folder through a gtest global environment, and points HOME,
 * the all-users preferences folder and XDG_RUNTIME_DIR into it. It also offers small file helpers
 * for the tests. SetUp runs before the first test and fills the shared path that ScratchDir and
 * ScratchPath read, so both see an empty base if called before it. TearDown leaves the folder
 * before deleting it. ScopedCurrentDir switches the working directory for one block and restores
 * it when destroyed.
 */
#include "ServicesTestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "support/FileText.h"
#include "support/ScratchFolder.h"

namespace {

// A function-local static does not depend on the order in which files' globals are initialised.
std::string& Scratch() {
  static std::string dir;
  return dir;
}

class ServicesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<testsupport::ScratchFolder>("services-test");
    const std::string& base = folder_->path();
    Scratch() = base;
    MakeFolders(base + "/home");
    MakeFolders(base + "/all-users");
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("QMW_PREFS_ALL_USERS_DIR", (base + "/all-users").c_str(), 1);
    // The running copy's socket stays inside the scratch folder too.
    ASSERT_EQ(mkdir((base + "/run").c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
  }
  void TearDown() override {
    // Some tests leave the current folder inside the scratch folder.
    if (chdir("/") == 0) folder_.reset();
  }

 private:
  std::unique_ptr<testsupport::ScratchFolder> folder_;
};

// Registering during static initialisation makes gtest call SetUp once before any test, and gtest
// takes ownership of the new'd environment.
const ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new ServicesEnvironment);

}  // namespace

const std::string& ScratchDir() {
  return Scratch();
}

std::string ScratchPath(const std::string& name) {
  static int counter = 0;
  // One counter serves every name, so two calls with "lock" give .../lock-1 and .../lock-2.
  // Nothing is created on disk.
  return Scratch() + "/" + name + "-" + std::to_string(++counter);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  return testsupport::WriteFile(path, text);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void MakeFolders(const std::string& path) {
  // Search starts after position 0 so a leading slash makes no empty prefix. For "/a/b" it makes
  // "/a", then substr with npos gives "/a/b". mkdir failures, such as a folder that already
  // exists, are ignored.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0777);
    if (slash == std::string::npos) break;
  }
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& path) {
  char old[4096];
  // If getcwd fails, m_sOld stays empty and the destructor does not change directory.
  if (getcwd(old, sizeof old) != nullptr) m_sOld = old;
  EXPECT_EQ(chdir(path.c_str()), 0) << path;
}

ScopedCurrentDir::~ScopedCurrentDir() {
  if (!m_sOld.empty() && chdir(m_sOld.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_sOld;
}
