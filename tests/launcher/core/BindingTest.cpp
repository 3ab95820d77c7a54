// The engine binding inside this test process, which exports the host globals
// like the launcher does, so the test engine can be loaded here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "LauncherHarness.h"
#include "binding/LoaderPolicy.h"
#include "launcher/HostServices.h"

namespace {

// Changes the working directory for the scope and changes it back in the destructor, so an ASSERT
// that returns early still leaves later tests in the old directory.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& path) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDir() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// A bare file name is looked up in the current directory only after SetCurrentDirTrusted(true).
// Before that, LoadDll gives null and GetDllError names the file. A null name or null handle gives
// null.
TEST(LoadDll, FindsABareNameInTheTrustedCurrentDirectoryOnly) {
  harness::TempDir dir;
  std::filesystem::copy_file(harness::TestEnginePath(), dir.path() + "/bare-engine.dylib");
  CurrentDir cd(dir.path());

  SetCurrentDirTrusted(false);
  EXPECT_EQ(LoadDll("bare-engine.dylib"), nullptr);
  EXPECT_NE(std::string(GetDllError()).find("bare-engine.dylib"), std::string::npos);

  SetCurrentDirTrusted(true);
  void* handle = LoadDll("bare-engine.dylib");
  ASSERT_NE(handle, nullptr) << GetDllError();
  EXPECT_NE(GetDllSymbol(handle, "zplCreate"), nullptr);
  EXPECT_EQ(GetDllSymbol(handle, "noSuchSymbol"), nullptr);
  EXPECT_NE(std::string(GetDllError()), "");
  EXPECT_EQ(FreeDll(handle), 0);
  EXPECT_EQ(LoadDll(nullptr), nullptr);
  EXPECT_EQ(GetDllSymbol(nullptr, "zplCreate"), nullptr);
}

// This engine copy lacks zplSendIPC. InitCorvane still binds the other entry points and returns 0,
// leaves zplSendIPC and zplInit null, and logs the failed lookup to Game.txt (named from
// g_AppFilename) in the test folder.
TEST(InitCorvane, RefusesAnEngineMissingOneEntryPointButKeepsTheOthers) {
  harness::TempDir dir;
  std::filesystem::copy_file(harness::TestEngineWithoutSendIpcPath(), dir.path() + "/corvanec.dylib");
  CurrentDir cd(dir.path());
  SetCurrentDirTrusted(true);
  g_bNoNativeGui = 1;  // no alert
  g_UserPath[0] = '\0';
  std::snprintf(g_AppFilename, sizeof g_AppFilename, "Game");
  std::snprintf(g_DllName, sizeof g_DllName, "corvanec.dylib");
  // Clearing g_Dll and zplInit first makes the checks below reflect this call alone.
  g_Dll = nullptr;
  zplInit = nullptr;

  EXPECT_EQ(InitCorvane(), 0);
  EXPECT_NE(g_Dll, nullptr);
  EXPECT_NE(zplGetAppName, nullptr);
  EXPECT_NE(zplCreate, nullptr);
  EXPECT_NE(zplRun, nullptr);
  EXPECT_NE(zplClose, nullptr);
  EXPECT_EQ(zplSendIPC, nullptr);
  EXPECT_EQ(zplInit, nullptr);
  EXPECT_NE(harness::ReadFile(dir.path() + "/Game.txt").find("[InitCorvane] GetDllSymbol FAILED\n"),
            std::string::npos);
  CloseLog();

  // Not loaded again: the handle stays, the look-ups are repeated.
  void* const handle = g_Dll;
  UnloadCorvane();
  EXPECT_EQ(zplCreate, nullptr);
  EXPECT_EQ(InitCorvane(), 0);
  EXPECT_EQ(g_Dll, handle);
  EXPECT_NE(zplCreate, nullptr);
  // Dialogs are switched back on for the tests that follow.
  g_bNoNativeGui = 0;
}

}  // namespace
