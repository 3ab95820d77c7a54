/*
 * Checks the launcher's folder services, which all change process-wide state. SetPath splits
 * argv[0] into g_AppExePath, g_AppFilename and g_AppPath and, on success, makes g_AppPath the
 * working directory. The home, application-support and documents lookups hand back one shared
 * buffer, which the preference getter also uses. GetUserPath picks a writeable per-game folder or
 * ends the process. ScopedHome and ScopedCurrentDir put HOME and the directory back, and the
 * UserPathTest fixture clears g_UserPath around each test. Alerts go to the recording host
 * doubles, which the last test reads inside a child process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "HostDoubles.h"
#include "ServicesTestEnv.h"
#include "launcher/HostServices.h"
#include "support/ChildRun.h"

namespace {

// Points HOME somewhere else for one test.
class ScopedHome {
 public:
  // Saves the previous HOME, taking an unset one as empty. It then sets the new value, or unsets
  // HOME when given null.
  explicit ScopedHome(const char* home) {
    const char* old = getenv("HOME");
    m_sOld = old != nullptr ? old : "";
    if (home != nullptr) {
      setenv("HOME", home, 1);
    } else {
      unsetenv("HOME");
    }
  }
  // Restores by setting, so a HOME that was unset before comes back as an empty string rather than
  // unset.
  ~ScopedHome() { setenv("HOME", m_sOld.c_str(), 1); }

 private:
  std::string m_sOld;
};

TEST(FoldersTest, SetPathTakesTheFolderAboveTheExecutablesOwn) {
  std::string bundle = ScratchPath("Game.app");
  MakeFolders(bundle + "/Contents/MacOS");
  MakeFolders(bundle + "/Contents/Resources");
  struct Case {
    std::string argv0;
    const char* filename;
    std::string appPath;
    int result;
  } cases[] = {
      {bundle + "/Contents/MacOS/Game", "Game", bundle + "/Contents/Resources", 0},
      {"Game", "Game", "Resources", -1},
      {"./Game", "Game", "Resources", -1},
      {"/Game", "Game", "Resources", -1},
      {"a/b/", "", "a/Resources", -1},
  };
  for (Case& c : cases) {
    // SetPath can change the working directory, so each case starts from, and returns to, the
    // scratch folder.
    ScopedCurrentDir stay(ScratchDir());
    // g_AppExePath keeps argv[0] as given and g_AppFilename takes the part after the last slash.
    // g_AppPath is the folder above the executable's own with "/Resources" added:
    // ".../Contents/MacOS/Game" gives ".../Contents/Resources", and "a/b/" gives "a/Resources"
    // with an empty filename. Only the bundle case has such a folder and returns 0; the others
    // return -1.
    EXPECT_EQ(SetPath(&c.argv0[0]), c.result) << c.argv0;
    EXPECT_STREQ(g_AppExePath, c.argv0.c_str());
    EXPECT_STREQ(g_AppFilename, c.filename) << c.argv0;
    EXPECT_STREQ(g_AppPath, c.appPath.c_str()) << c.argv0;
    // Only after success must the working directory equal g_AppPath.
    if (c.result == 0) {
      char cwd[4096];
      ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
      EXPECT_EQ(std::string(cwd), c.appPath);
    }
  }
}

TEST(FoldersTest, SetPathNeverOverrunsThePathGlobals) {
  ScopedCurrentDir stay(ScratchDir());
  // This 612-character argv[0] must be cut to fit each global while keeping a terminator inside
  // it.
  std::string argv0 = "/" + std::string(300, 'd') + "/MacOS/" + std::string(300, 'n');
  EXPECT_EQ(SetPath(&argv0[0]), -1);
  EXPECT_LT(strlen(g_AppExePath), sizeof g_AppExePath);
  EXPECT_LT(strlen(g_AppFilename), sizeof g_AppFilename);
  EXPECT_STREQ(g_AppPath, "") << "a cut folder would name another place";
}

TEST(FoldersTest, UserFoldersHangOffTheHomeFolderInTheSharedBuffer) {
  std::string home = ScratchPath("home");
  ScopedHome scoped(home.c_str());
  // With HOME set, the home lookup returns exactly that value.
  const char* path = GetHomePath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), home);

  const char* appData = GetAppDataPath();
  EXPECT_EQ(appData, path) << "one shared buffer";
  EXPECT_EQ(std::string(appData), home + "/Library/Application Support");
  EXPECT_EQ(std::string(GetMyDocumentsPath()), home + "/Documents");

  // The next reader of the shared buffer replaces the folder.
  GetAppDataPath();
  // An absent key returns the caller's default here, which leaves the shared buffer as
  // GetAppDataPath filled it.
  EXPECT_EQ(GetSystemPreference(0, "FoldersTest", "absent", "fallback"), std::string("fallback"));
  ASSERT_EQ(SetSystemPreference(0, "FoldersTest", "Key", "Value"), 1);
  EXPECT_STREQ(GetSystemPreference(0, "FoldersTest", "Key", nullptr), "Value");
  // The getter copied "Value" into the shared buffer, so the pointer kept from GetAppDataPath now
  // reads it.
  EXPECT_STREQ(appData, "Value");
}

TEST(FoldersTest, WithoutHomeTheHomeFolderComesFromThePasswordDatabase) {
  // Both an unset and an empty HOME count as missing, yet a non-empty home must still be found.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    ScopedHome scoped(home);
    const char* path = GetHomePath();
    ASSERT_NE(path, nullptr);
    EXPECT_NE(path[0], '\0');
  }
  std::string tooLong = "/" + std::string(1100, 'h');
  ScopedHome scoped(tooLong.c_str());
  // A 1101-character HOME does not fit, so both lookups return null.
  EXPECT_EQ(GetHomePath(), nullptr);
  EXPECT_EQ(GetAppDataPath(), nullptr);
  std::string almost = "/" + std::string(1010, 'h');
  ScopedHome scoped2(almost.c_str());
  // A 1011-character home fits on its own. Adding "/Library/Application Support" (28 characters)
  // makes 1039, so only the second lookup fails.
  EXPECT_NE(GetHomePath(), nullptr);
  EXPECT_EQ(GetAppDataPath(), nullptr) << "the tail would not fit the shared buffer";
}

class UserPathTest : public ::testing::Test {
 protected:
  // Every test starts with an empty g_UserPath and the same long name, so the expected folders are
  // fixed.
  void SetUp() override {
    m_sHome = ScratchPath("userhome");
    MakeFolders(m_sHome);
    g_UserPath[0] = '\0';
    strcpy(g_AppNameLong, "Long Game");
  }
  void TearDown() override { g_UserPath[0] = '\0'; }
  std::string m_sHome;
};

TEST_F(UserPathTest, PrefersApplicationSupport) {
  ScopedHome scoped(m_sHome.c_str());
  GetUserPath();
  // The chosen folder ends with exactly one "/", and the write probe's file is removed once the
  // folder is chosen.
  std::string expected = m_sHome + "/Library/Application Support/Quillmarsh/Long Game/";
  EXPECT_EQ(std::string(g_UserPath), expected);
  EXPECT_FALSE(Exists(expected + "__QMW_WRITE_TEST__.txt"));

  // Later passes keep the folder and its single closing "/".
  GetUserPath();
  EXPECT_EQ(std::string(g_UserPath), expected);
}

TEST_F(UserPathTest, FallsBackToDocuments) {
  ScopedHome scoped(m_sHome.c_str());
  // A regular file named Library blocks the first candidate, so the Documents candidate is taken.
  ASSERT_TRUE(WriteTextFile(m_sHome + "/Library", "not a folder"));
  GetUserPath();
  EXPECT_EQ(std::string(g_UserPath), m_sHome + "/Documents/Quillmarsh/Long Game/");
  EXPECT_FALSE(Exists(m_sHome + "/Documents/Quillmarsh/Long Game/__QMW_WRITE_TEST__.txt"));
}

TEST_F(UserPathTest, SkipsACandidateThatWouldNotFit) {
  ScopedHome scoped(m_sHome.c_str());
  // A 240-character long name leaves no candidate room in g_UserPath. GetUserPath then ends the
  // process, which EXPECT_EXIT sees as status 0.
  memset(g_AppNameLong, 'n', 240);
  g_AppNameLong[240] = '\0';
  EXPECT_EXIT(GetUserPath(), ::testing::ExitedWithCode(0), "");
}

TEST_F(UserPathTest, EndsTheProcessAfterAnAlertWhenNothingIsWriteable) {
  ScopedHome scoped(m_sHome.c_str());
  ASSERT_TRUE(WriteTextFile(m_sHome + "/Library", "x"));
  ASSERT_TRUE(WriteTextFile(m_sHome + "/Documents", "x"));
  // Cleared so the child process inherits an empty alert list.
  Host().alerts.clear();
  const testsupport::ChildResult child = testsupport::RunChild({}, [] {
    // Reports through its exit status whether it ended with exactly the one alert.
    atexit([] {
      // The handler runs only if GetUserPath ends through exit, which runs atexit handlers. _exit
      // then sets the status without running further handlers.
      _exit(Host().alerts.size() == 1 &&
                    Host().alerts[0] == "FAILED to find a writeable folder for game data!"
                ? 0
                : 3);
    });
    GetUserPath();
    // Reached only if GetUserPath comes back, which the test reports as status 4.
    return 4;
  });
  // A timeout or signal would make the exit status meaningless, so those are ruled out first.
  ASSERT_FALSE(child.timedOut);
  ASSERT_EQ(child.signal, 0) << child.err;
  EXPECT_EQ(child.exitStatus, 0) << child.err;
}

}  // namespace
