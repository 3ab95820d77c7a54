#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ServicesTestEnv.h"
#include "launcher/Preferences.h"
#include "platform/preferences/PrefsStore.h"

namespace {

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

std::string UserStore(const std::string& appID) {
  return std::string(getenv("HOME")) + "/.config/gameshell/preferences/" + appID + "." + HostName() +
         ".plist";
}

std::string AllUsersStore(const std::string& appID) {
  return std::string(getenv("QMW_PREFS_ALL_USERS_DIR")) + "/" + appID + "." + HostName() + ".plist";
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

TEST(PreferencesTest, EveryLatin1ByteRoundTrips) {
  std::string value;
  for (int c = 1; c < 256; ++c) value += static_cast<char>(c);
  std::string key = "K\xE9y\xFF";
  ASSERT_EQ(SetSystemPreference(0, "RoundTrip", key.c_str(), value.c_str()), 1);
  const char* read = GetSystemPreference(0, "RoundTrip", key.c_str(), nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(read), value);
  // And as text another reader of the file understands.
  EXPECT_NE(ReadTextFile(UserStore("com.qmworks.RoundTrip")).find("K\xC3\xA9y\xC3\xBF"), std::string::npos);
}

TEST(PreferencesTest, ScopesAreSeparateStores) {
  ASSERT_EQ(SetSystemPreference(1, "Scoped", "Where", "all"), 1);
  EXPECT_EQ(GetSystemPreference(0, "Scoped", "Where", nullptr), nullptr);
  EXPECT_STREQ(GetSystemPreference(1, "Scoped", "Where", nullptr), "all");
  ASSERT_EQ(SetSystemPreference(0, "Scoped", "Where", "me"), 1);
  EXPECT_STREQ(GetSystemPreference(0, "Scoped", "Where", nullptr), "me");
  EXPECT_STREQ(GetSystemPreference(7, "Scoped", "Where", nullptr), "all")
      << "any non-zero scope is all users";

  EXPECT_TRUE(Exists(AllUsersStore("com.qmworks.Scoped")));
  EXPECT_TRUE(Exists(UserStore("com.qmworks.Scoped")));

  ASSERT_EQ(RemoveSystemPreference(1, "Scoped", "Where"), 1);
  EXPECT_EQ(GetSystemPreference(1, "Scoped", "Where", nullptr), nullptr);
  EXPECT_STREQ(GetSystemPreference(0, "Scoped", "Where", nullptr), "me");
}

TEST(PreferencesTest, TheApplicationArgumentNamesTheIdentifier) {
  ASSERT_EQ(SetSystemPreference(0, "Game", "k", "v"), 1);
  EXPECT_TRUE(Exists(UserStore("com.qmworks.Game")));
  ASSERT_EQ(SetSystemPreference(0, "!org.example.other", "k", "w"), 1);
  EXPECT_TRUE(Exists(UserStore("org.example.other")));
  EXPECT_STREQ(GetSystemPreference(0, "!org.example.other", "k", nullptr), "w");
  EXPECT_STREQ(GetSystemPreference(0, "!com.qmworks.Game", "k", nullptr), "v");
}

TEST(PreferencesTest, RefusesIdentifiersThatCannotBeAStoreOfTheirOwn) {
  std::string longName(244, 'n');
  std::string bang = "!" + std::string(256, 'n');
  const char* refused[] = {nullptr, "!", "!.", "!..", "!../escape", "!a/b", longName.c_str(), bang.c_str()};
  for (const char* app : refused) {
    EXPECT_EQ(SetSystemPreference(0, app, "k", "v"), 0) << (app ? app : "(null)");
    EXPECT_STREQ(GetSystemPreference(0, app, "k", "dflt"), "dflt");
    EXPECT_EQ(RemoveSystemPreference(0, app, "k"), 0);
  }
  EXPECT_FALSE(Exists(ScratchDir() + "/escape." + HostName() + ".plist"));
  EXPECT_EQ(SetSystemPreference(0, "Game", nullptr, "v"), 0);
  EXPECT_EQ(SetSystemPreference(0, "Game", "k", nullptr), 0);
  EXPECT_EQ(GetSystemPreference(0, "Game", nullptr, "dflt"), std::string("dflt"));
}

TEST(PreferencesTest, AbsentValuesReadAsTheDefault) {
  const char* dflt = "default";
  EXPECT_EQ(GetSystemPreference(0, "Absent", "none", nullptr), nullptr);
  EXPECT_EQ(GetSystemPreference(0, "Absent", "none", dflt), dflt);
  EXPECT_EQ(RemoveSystemPreference(0, "Absent", "none"), 1) << "removing an absent key still synchronises";
  EXPECT_EQ(GetSystemPreference(0, "Absent", "none", dflt), dflt);

  std::string big(1023, 'b');
  ASSERT_EQ(SetSystemPreference(0, "Absent", "big", big.c_str()), 1);
  EXPECT_EQ(std::string(GetSystemPreference(0, "Absent", "big", dflt)), big);
  big += 'b';
  ASSERT_EQ(SetSystemPreference(0, "Absent", "big", big.c_str()), 1);
  EXPECT_EQ(GetSystemPreference(0, "Absent", "big", dflt), dflt) << "does not fit the shared buffer";
}

TEST(PreferencesTest, ValuesThatAreNotLatin1StringsReadAsAbsent) {
  std::string store = AllUsersStore("com.qmworks.Foreign");
  ASSERT_TRUE(WriteTextFile(store,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<plist version=\"1.0\"><dict>"
                            "<key>number</key><integer>42</integer>"
                            "<key>greek</key><string>\xCE\xB1</string>"
                            "<key>latin</key><string>caf\xC3\xA9</string>"
                            "</dict></plist>\n"));
  EXPECT_EQ(GetSystemPreference(1, "Foreign", "number", nullptr), nullptr);
  EXPECT_EQ(GetSystemPreference(1, "Foreign", "greek", nullptr), nullptr);
  EXPECT_STREQ(GetSystemPreference(1, "Foreign", "latin", nullptr), "caf\xE9");

  // Writing keeps what it does not understand.
  ASSERT_EQ(SetSystemPreference(1, "Foreign", "more", "x"), 1);
  EXPECT_NE(ReadTextFile(store).find("<integer>42</integer>"), std::string::npos);

  ASSERT_TRUE(WriteTextFile(store, "this is not a property list"));
  EXPECT_EQ(GetSystemPreference(1, "Foreign", "latin", nullptr), nullptr);
  ASSERT_EQ(SetSystemPreference(1, "Foreign", "fresh", "y"), 1);
  EXPECT_STREQ(GetSystemPreference(1, "Foreign", "fresh", nullptr), "y");
}

TEST(PreferencesTest, AStoreThatCannotBeWrittenReportsFailure) {
  std::string blocked = ScratchPath("blocked");
  ASSERT_TRUE(WriteTextFile(blocked, "a file where the folder should be"));
  std::string old = getenv("QMW_PREFS_ALL_USERS_DIR");
  setenv("QMW_PREFS_ALL_USERS_DIR", (blocked + "/prefs").c_str(), 1);
  EXPECT_EQ(SetSystemPreference(1, "Blocked", "k", "v"), 0);
  EXPECT_EQ(RemoveSystemPreference(1, "Blocked", "k"), 0);
  EXPECT_EQ(GetSystemPreference(1, "Blocked", "k", nullptr), nullptr) << "a failed write is not kept around";
  setenv("QMW_PREFS_ALL_USERS_DIR", old.c_str(), 1);
}

TEST(PreferencesTest, WritesLeaveOnlyTheStoreAndItsLockBehind) {
  std::string folder = ScratchPath("tidy");
  std::string old = getenv("QMW_PREFS_ALL_USERS_DIR");
  setenv("QMW_PREFS_ALL_USERS_DIR", folder.c_str(), 1);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(SetSystemPreference(1, "Tidy", ("k" + std::to_string(i)).c_str(), "v"), 1);
  }
  std::string name = "com.qmworks.Tidy." + HostName() + ".plist";
  std::vector<std::string> entries = FolderEntries(folder);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{name, name + ".lock"}));
  setenv("QMW_PREFS_ALL_USERS_DIR", old.c_str(), 1);
}

TEST(PreferencesTest, ConcurrentWritersFromManyProcessesLoseNothing) {
  constexpr int kWriters = 6;
  constexpr int kKeysEach = 10;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    if (child == 0) {
      int failures = 0;
      for (int k = 0; k < kKeysEach; ++k) {
        std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
        failures += SetSystemPreference(1, "Crowd", key.c_str(), key.c_str()) != 1;
      }
      _exit(failures);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
      const char* value = GetSystemPreference(1, "Crowd", key.c_str(), nullptr);
      EXPECT_TRUE(value != nullptr && key == value) << key;
    }
  }
}

TEST(PrefsStoreTest, StagedChangesAreSeenBeforeTheyAreWritten) {
  PrefsSetValue("staged", "yes", "org.example.staged", kPrefsCurrentUser);
  std::string value;
  EXPECT_TRUE(PrefsCopyValue("staged", "org.example.staged", kPrefsCurrentUser, &value));
  EXPECT_EQ(value, "yes");
  EXPECT_FALSE(PrefsCopyValue("staged", "org.example.staged", kPrefsAnyUser, &value));
  EXPECT_FALSE(Exists(UserStore("org.example.staged")));
  ASSERT_TRUE(PrefsSynchronize("org.example.staged", kPrefsCurrentUser));
  EXPECT_TRUE(Exists(UserStore("org.example.staged")));
  PrefsSetValue("staged", nullptr, "org.example.staged", kPrefsCurrentUser);
  EXPECT_FALSE(PrefsCopyValue("staged", "org.example.staged", kPrefsCurrentUser, &value));
}

}  // namespace
