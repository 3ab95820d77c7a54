/*
 * Exercises Get/Set/RemoveSystemPreference and the PrefsStore layer beneath them against
 * property-list files on disk. Scope 0 uses a per-user store under HOME, and any non-zero scope
 * uses an all-users store in the folder named by QMW_PREFS_ALL_USERS_DIR. Each store file is named
 * after the application identifier and this host. The helpers rebuild those paths, list folders,
 * capture standard error and give a test its own all-users folder. Tests can then check file
 * contents, leftover files, and the one-line report made when a damaged store is set aside.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ServicesTestEnv.h"
#include "launcher/Preferences.h"
#include "platform/preferences/PrefsStore.h"

namespace {

// The buffer is zeroed and one byte held back, so the name stays terminated even if gethostname
// cuts it.
std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

// Mirrors the per-user store's name: identifier, host name, then ".plist", in a fixed folder under
// HOME.
std::string UserStore(const std::string& appID) {
  return std::string(getenv("HOME")) + "/.config/gameshell/preferences/" + appID + "." + HostName() +
         ".plist";
}

// The same naming, in the folder taken from QMW_PREFS_ALL_USERS_DIR.
std::string AllUsersStore(const std::string& appID) {
  return std::string(getenv("QMW_PREFS_ALL_USERS_DIR")) + "/" + appID + "." + HostName() + ".plist";
}

// An unopenable folder gives an empty list. The order is whatever readdir returns, so callers sort
// before comparing.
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
  // Every byte from 1 to 255 goes into one value; byte 0 would end the C string.
  for (int c = 1; c < 256; ++c) value += static_cast<char>(c);
  // Bytes above 127 in the key must come out in the file as UTF-8, which the check below looks
  // for.
  std::string key = "K\xE9y\xFF";
  ASSERT_EQ(SetSystemPreference(0, "RoundTrip", key.c_str(), value.c_str()), 1);
  const char* read = GetSystemPreference(0, "RoundTrip", key.c_str(), nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(read), value);
  // And as text another reader of the file understands.
  EXPECT_NE(testsupport::ReadFile(UserStore("com.qmworks.RoundTrip")).find("K\xC3\xA9y\xC3\xBF"),
            std::string::npos);
}

TEST(PreferencesTest, ScopesAreSeparateStores) {
  // A value set for all users is invisible at scope 0, because each scope keeps its own file.
  ASSERT_EQ(SetSystemPreference(1, "Scoped", "Where", "all"), 1);
  EXPECT_EQ(GetSystemPreference(0, "Scoped", "Where", nullptr), nullptr);
  EXPECT_STREQ(GetSystemPreference(1, "Scoped", "Where", nullptr), "all");
  ASSERT_EQ(SetSystemPreference(0, "Scoped", "Where", "me"), 1);
  EXPECT_STREQ(GetSystemPreference(0, "Scoped", "Where", nullptr), "me");
  EXPECT_STREQ(GetSystemPreference(7, "Scoped", "Where", nullptr), "all")
      << "any non-zero scope is all users";

  // Writing under both scopes leaves one file for each.
  EXPECT_TRUE(Exists(AllUsersStore("com.qmworks.Scoped")));
  EXPECT_TRUE(Exists(UserStore("com.qmworks.Scoped")));

  // Removing from the all-users store leaves the per-user value untouched.
  ASSERT_EQ(RemoveSystemPreference(1, "Scoped", "Where"), 1);
  EXPECT_EQ(GetSystemPreference(1, "Scoped", "Where", nullptr), nullptr);
  EXPECT_STREQ(GetSystemPreference(0, "Scoped", "Where", nullptr), "me");
}

TEST(PreferencesTest, TheApplicationArgumentNamesTheIdentifier) {
  // A plain name gets a fixed prefix, and a name starting with "!" is the identifier as written.
  // "!" plus the prefixed name therefore reaches the same store as the plain name.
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
  // Each refused name gives no identifier, a special folder entry, a slash that would leave the
  // store folder, or an over-long name. Set and Remove report 0, and Get returns the default.
  const char* refused[] = {nullptr, "!", "!.", "!..", "!../escape", "!a/b", longName.c_str(), bang.c_str()};
  for (const char* app : refused) {
    EXPECT_EQ(SetSystemPreference(0, app, "k", "v"), 0) << (app ? app : "(null)");
    EXPECT_STREQ(GetSystemPreference(0, app, "k", "dflt"), "dflt");
    EXPECT_EQ(RemoveSystemPreference(0, app, "k"), 0);
  }
  // "!../escape" must not have created a store in the scratch folder.
  EXPECT_FALSE(Exists(ScratchDir() + "/escape." + HostName() + ".plist"));
  // A null key or value is refused, and a null key reads as the default.
  EXPECT_EQ(SetSystemPreference(0, "Game", nullptr, "v"), 0);
  EXPECT_EQ(SetSystemPreference(0, "Game", "k", nullptr), 0);
  EXPECT_EQ(GetSystemPreference(0, "Game", nullptr, "dflt"), std::string("dflt"));
}

TEST(PreferencesTest, AbsentValuesReadAsTheDefault) {
  const char* dflt = "default";
  EXPECT_EQ(GetSystemPreference(0, "Absent", "none", nullptr), nullptr);
  // An absent key returns the very default pointer passed in, not a copy of it.
  EXPECT_EQ(GetSystemPreference(0, "Absent", "none", dflt), dflt);
  EXPECT_EQ(RemoveSystemPreference(0, "Absent", "none"), 1) << "removing an absent key still synchronises";
  EXPECT_EQ(GetSystemPreference(0, "Absent", "none", dflt), dflt);

  // 1023 bytes plus the terminator fit the shared buffer; at 1024 the value is still stored but
  // reads as absent.
  std::string big(1023, 'b');
  ASSERT_EQ(SetSystemPreference(0, "Absent", "big", big.c_str()), 1);
  EXPECT_EQ(std::string(GetSystemPreference(0, "Absent", "big", dflt)), big);
  big += 'b';
  ASSERT_EQ(SetSystemPreference(0, "Absent", "big", big.c_str()), 1);
  EXPECT_EQ(GetSystemPreference(0, "Absent", "big", dflt), dflt) << "does not fit the shared buffer";
}

TEST(PreferencesTest, ValuesThatAreNotLatin1StringsReadAsAbsent) {
  // The hand-written store holds a number, a string outside Latin-1, and a Latin-1 string written
  // as UTF-8. Only the last reads back, as one byte per character.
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
  EXPECT_NE(testsupport::ReadFile(store).find("<integer>42</integer>"), std::string::npos);

  // A file that is not a property list reads as empty, and the next write starts a fresh store
  // instead of failing.
  ASSERT_TRUE(WriteTextFile(store, "this is not a property list"));
  EXPECT_EQ(GetSystemPreference(1, "Foreign", "latin", nullptr), nullptr);
  ASSERT_EQ(SetSystemPreference(1, "Foreign", "fresh", "y"), 1);
  EXPECT_STREQ(GetSystemPreference(1, "Foreign", "fresh", nullptr), "y");
}

TEST(PreferencesTest, AStoreThatCannotBeWrittenReportsFailure) {
  std::string blocked = ScratchPath("blocked");
  // A regular file stands where the all-users folder's parent should be, so the store cannot be
  // made.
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
  // Five separate writes must leave no temporary files behind, only the store and its ".lock"
  // file.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(SetSystemPreference(1, "Tidy", ("k" + std::to_string(i)).c_str(), "v"), 1);
  }
  std::string name = "com.qmworks.Tidy." + HostName() + ".plist";
  std::vector<std::string> entries = FolderEntries(folder);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{name, name + ".lock"}));
  setenv("QMW_PREFS_ALL_USERS_DIR", old.c_str(), 1);
}

// Six forked children each write ten keys to one all-users store at once. Each child's exit status
// is its count of failed writes.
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
      // _exit skips the exit handling and stream flushing the child inherited from the test
      // process.
      _exit(failures);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All 60 keys must read back, so no writer's save dropped another's key.
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
      const char* value = GetSystemPreference(1, "Crowd", key.c_str(), nullptr);
      EXPECT_TRUE(value != nullptr && key == value) << key;
    }
  }
}

// Standard error of this process from construction to Text().
class StderrCapture {
 public:
  // Flushes first so earlier output reaches the real stderr, then saves descriptor 2 and points it
  // at a scratch file.
  StderrCapture() : m_sPath(ScratchPath("stderr")) {
    fflush(stderr);
    m_nSaved = dup(2);
    int fd = open(m_sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { Text(); }
  // The first call restores the saved descriptor, and later calls only reread the file. The
  // destructor's call therefore adds nothing after an explicit one.
  std::string Text() {
    if (m_nSaved >= 0) {
      fflush(stderr);
      dup2(m_nSaved, 2);
      close(m_nSaved);
      m_nSaved = -1;
    }
    return testsupport::ReadFile(m_sPath);
  }

 private:
  std::string m_sPath;
  int m_nSaved = -1;
};

// The all-users store of one test, in a folder of its own.
class OwnAllUsersFolder {
 public:
  // Points the all-users store at a fresh scratch folder for the object's lifetime, and restores
  // the old setting on destruction.
  OwnAllUsersFolder() : m_sOld(getenv("QMW_PREFS_ALL_USERS_DIR")), m_sFolder(ScratchPath("prefs")) {
    MakeFolders(m_sFolder);
    setenv("QMW_PREFS_ALL_USERS_DIR", m_sFolder.c_str(), 1);
  }
  ~OwnAllUsersFolder() { setenv("QMW_PREFS_ALL_USERS_DIR", m_sOld.c_str(), 1); }
  const std::string& folder() const { return m_sFolder; }

 private:
  std::string m_sOld, m_sFolder;
};

// What is at a path, in a form that shows whether it survived a move intact.
std::string Fingerprint(const std::string& path) {
  struct stat st;
  // lstat describes a link itself rather than its target.
  if (lstat(path.c_str(), &st) != 0) return "absent";
  if (S_ISDIR(st.st_mode)) return "folder holding " + testsupport::ReadFile(path + "/inside");
  if (S_ISFIFO(st.st_mode)) return "fifo";
  // Files over 1 MiB are summarised by size, so the 16 MiB case is never read into memory.
  if (st.st_size > (1 << 20)) return "large file of " + std::to_string(st.st_size);
  return "file holding " + testsupport::ReadFile(path);
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The entries of the folder named "<store name>.damaged-YYYYMMDD-HHMMSS[-N]".
std::vector<std::string> KeptCopies(const std::string& folder, const std::string& storeName) {
  const std::string prefix = storeName + ".damaged-";
  std::vector<std::string> out;
  for (const std::string& name : FolderEntries(folder)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string stamp = name.substr(prefix.size());
    // Accepts 8 digits, '-', then 6 digits, optionally followed by '-' and more digits.
    if (stamp.size() >= 15 && AllDigits(stamp.substr(0, 8)) && stamp[8] == '-' &&
        AllDigits(stamp.substr(9, 6)) &&
        (stamp.size() == 15 || (stamp[15] == '-' && AllDigits(stamp.substr(16)))))
      out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// XML property-list header shared by the hand-written stores below.
const char kXmlHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

TEST(PreferencesTest, StoresThatXmlCannotHoldAsTheyAreReadBackWhatIsSet) {
  // A binary list may hold a key twice and text with a zero byte; the store
  // is written back as XML.
  const std::string repeatedKey = std::string("bplist00") +
                                  "\xD2\x01\x02\x03\x04"
                                  "SPSN"
                                  "SPSN"
                                  "Qa"
                                  "Qb" +                                    // {PSN: a, PSN: b}
                                  std::string("\x08\x0D\x11\x15\x17", 5) +  // offsets
                                  std::string(6, '\0') +
                                  "\x01\x01" + std::string(7, '\0') + "\x05" + std::string(8, '\0') +
                                  std::string(7, '\0') + "\x19";
  const std::string zeroInText = std::string(kXmlHead) + "<dict><key>PSN</key><string>a" +
                                 std::string(1, '\0') +
                                 "b</string><key>Volume</key><string>7</string></dict></plist>\n";
  // Each byte pattern gets its own all-users folder.
  for (const std::string& bytes : {repeatedKey, zeroInText}) {
    OwnAllUsersFolder prefs;
    ASSERT_TRUE(WriteTextFile(AllUsersStore("com.qmworks.Foreign"), bytes));
    // Reading once loads the store, so the write below works from a store that was read
    // successfully.
    GetSystemPreference(1, "Foreign", "PSN", nullptr);
    // Capture starts after that read, so only what the write and read-back print is checked.
    StderrCapture err;
    ASSERT_EQ(SetSystemPreference(1, "Foreign", "PSN", "set"), 1);
    EXPECT_STREQ(GetSystemPreference(1, "Foreign", "PSN", nullptr), "set");
    EXPECT_EQ(err.Text(), "") << "a store that was read is not taken for a damaged one";
  }
}

TEST(PreferencesTest, ADamagedStoreIsKeptAsideOnceAndANewOneStarted) {
  struct Damage {
    const char* what;
    std::function<void(const std::string& store)> make;
    bool kept;  // false: there was nothing to lose
  } cases[] = {
      {"a readable key, then a truncated entry",
       [](const std::string& store) {
         WriteTextFile(store, std::string(kXmlHead) +
                                  "<dict>\n\t<key>Volume</key>\n\t<string>7</string>\n"
                                  "\t<key>Name</key>\n\t<str");
       },
       true},
      {"binary garbage",
       [](const std::string& store) { WriteTextFile(store, std::string("\x00\xff\x13garbage\x00\x80", 13)); },
       true},
      {"a truncated binary property list",
       [](const std::string& store) { WriteTextFile(store, std::string("bplist00\xd1\x01\x02Q", 12)); },
       true},
      {"a property list whose root is an array",
       [](const std::string& store) {
         WriteTextFile(store, std::string(kXmlHead) + "<array><string>Volume</string></array>\n</plist>\n");
       },
       true},
      {"a folder",
       [](const std::string& store) {
         MakeFolders(store);
         WriteTextFile(store + "/inside", "someone's file");
       },
       true},
      {"a FIFO", [](const std::string& store) { mkfifo(store.c_str(), 0600); }, true},
      {"a file larger than any store",
       [](const std::string& store) {
         WriteTextFile(store, "x");
         // One byte over 16 MiB, sized with truncate so nothing has to be written.
         ASSERT_EQ(truncate(store.c_str(), 16 * 1024 * 1024 + 1), 0);
       },
       true},
      {"a file of no bytes", [](const std::string& store) { WriteTextFile(store, ""); }, false},
  };
  // For each kind of damage, reading gives the default. The first write sets the damaged entry
  // aside under a stamped name and prints one line, and later writes and a removal use the new
  // store.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    OwnAllUsersFolder prefs;
    const std::string store = AllUsersStore("com.qmworks.Damaged");
    // The store's bare file name, without the folder and its slash.
    const std::string name = store.substr(prefs.folder().size() + 1);
    c.make(store);
    // Taken before any call, so the kept copy can be compared with the original.
    const std::string before = Fingerprint(store);

    const char* dflt = "default";
    EXPECT_EQ(GetSystemPreference(1, "Damaged", "Volume", dflt), dflt);
    StderrCapture err;
    EXPECT_EQ(SetSystemPreference(1, "Damaged", "Volume", "8"), 1);
    EXPECT_EQ(SetSystemPreference(1, "Damaged", "Other", "9"), 1);
    EXPECT_EQ(RemoveSystemPreference(1, "Damaged", "Absent"), 1);
    const std::string said = err.Text();
    EXPECT_STREQ(GetSystemPreference(1, "Damaged", "Volume", dflt), "8");
    EXPECT_STREQ(GetSystemPreference(1, "Damaged", "Other", dflt), "9");

    const std::vector<std::string> kept = KeptCopies(prefs.folder(), name);
    std::vector<std::string> entries = FolderEntries(prefs.folder());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected = {name, name + ".lock"};
    // A kept copy must match the original exactly, whether file, folder, FIFO or large file, and
    // the folder then holds store, lock and that copy.
    if (c.kept) {
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(Fingerprint(prefs.folder() + "/" + kept[0]), before);
      EXPECT_EQ(said, "Preferences: " + store + " could not be read; it is kept as " + prefs.folder() + "/" +
                          kept[0] + " and a new store is started\n");
      expected.push_back(kept[0]);
      std::sort(expected.begin(), expected.end());
    } else {
      // A file of no bytes is replaced silently, with no kept copy and nothing printed.
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(entries, expected);
  }
}

TEST(PreferencesTest, EarlierKeptCopiesAreNeverReplaced) {
  OwnAllUsersFolder prefs;
  const std::string store = AllUsersStore("com.qmworks.Twice");
  const std::string name = store.substr(prefs.folder().size() + 1);
  // Copies under the names the next seconds would give.
  std::vector<std::string> earlier;
  // Copies are made under the stamps of this second and the next two. The two damaged stores set
  // aside below must take other names rather than overwrite them.
  for (time_t t = time(nullptr), end = t + 3; t < end; ++t) {
    char stamp[32];
    struct tm local;
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime_r(&t, &local));
    earlier.push_back(store + ".damaged-" + stamp);
    ASSERT_TRUE(WriteTextFile(earlier.back(), "earlier copy " + earlier.back()));
  }
  for (const char* damage : {"first damage", "second damage"}) {
    ASSERT_TRUE(WriteTextFile(store, damage));
    StderrCapture err;
    ASSERT_EQ(SetSystemPreference(1, "Twice", "k", damage), 1);
  }
  for (const std::string& path : earlier) EXPECT_EQ(testsupport::ReadFile(path), "earlier copy " + path);
  std::vector<std::string> contents;
  for (const std::string& kept : KeptCopies(prefs.folder(), name))
    contents.push_back(testsupport::ReadFile(prefs.folder() + "/" + kept));
  std::sort(contents.begin(), contents.end());
  // Three earlier copies plus the two new ones make five.
  EXPECT_EQ(contents.size(), earlier.size() + 2);
  EXPECT_TRUE(std::binary_search(contents.begin(), contents.end(), "first damage"));
  EXPECT_TRUE(std::binary_search(contents.begin(), contents.end(), "second damage"));
}

TEST(PreferencesTest, ADamagedStoreThatCannotBeKeptAsideIsLeftAloneAndWritesFail) {
  OwnAllUsersFolder prefs;
  // The longest name a store may have leaves no room for the kept copy's.
  const std::string id(255 - 8 - std::string("." + HostName() + ".plist").size(), 'i');
  const std::string app = "!" + id;
  const std::string store = AllUsersStore(id);
  ASSERT_EQ(SetSystemPreference(1, app.c_str(), "k", "v"), 1) << "a store of this name is valid";
  ASSERT_TRUE(WriteTextFile(store, "damaged"));
  StderrCapture err;
  // The damaged file cannot be renamed aside, so it is left in place and both writes fail rather
  // than discard it.
  EXPECT_EQ(SetSystemPreference(1, app.c_str(), "k", "w"), 0);
  EXPECT_EQ(RemoveSystemPreference(1, app.c_str(), "k"), 0);
  const std::string said = err.Text();
  EXPECT_EQ(testsupport::ReadFile(store), "damaged");
  EXPECT_EQ(GetSystemPreference(1, app.c_str(), "k", nullptr), nullptr);
  // Both failed calls together print exactly one line, and it names the store.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(store), std::string::npos) << said;
}

TEST(PrefsStoreTest, StagedChangesAreSeenBeforeTheyAreWritten) {
  // Setting only stages the value for that identifier and scope. It reads back at once, but not
  // under the other scope, and no file exists yet.
  PrefsSetValue("staged", "yes", "org.example.staged", kPrefsCurrentUser);
  std::string value;
  EXPECT_TRUE(PrefsCopyValue("staged", "org.example.staged", kPrefsCurrentUser, &value));
  EXPECT_EQ(value, "yes");
  EXPECT_FALSE(PrefsCopyValue("staged", "org.example.staged", kPrefsAnyUser, &value));
  EXPECT_FALSE(Exists(UserStore("org.example.staged")));
  // Synchronising writes the staged value out, creating the per-user file.
  ASSERT_TRUE(PrefsSynchronize("org.example.staged", kPrefsCurrentUser));
  EXPECT_TRUE(Exists(UserStore("org.example.staged")));
  // Setting null removes the staged key.
  PrefsSetValue("staged", nullptr, "org.example.staged", kPrefsCurrentUser);
  EXPECT_FALSE(PrefsCopyValue("staged", "org.example.staged", kPrefsCurrentUser, &value));
}

}  // namespace
