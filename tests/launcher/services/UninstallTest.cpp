/*
 * Checks how the uninstall list is parsed and how its records are carried out. Records() feeds
 * text to ReadUninstallList through an in-memory stream and turns each record into a "Kind <path>
 * <pattern>" string, so a whole list can be compared in one line. SelfDestructTest writes the list
 * as Resources/uninstall.log and runs SelfDestruct() or RemoveUsersOwnData() with Resources as the
 * current directory, because both read the list from there. SelfDestruct() returns 1 only when a
 * Self record lets it remove the list as well. DelPatternTest covers pattern matching on its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ServicesTestEnv.h"
#include "launcher/Uninstall.h"
#include "services/UninstallList.h"
#include "support/NonRegularPaths.h"

namespace {

// The records of a list, as "Kind path [pattern]" lines.
std::vector<std::string> Records(const std::string& text) {
  std::vector<std::string> seen;
  // fmemopen turns the string into a FILE* so the reader runs on the exact bytes, embedded NULs
  // included; the const_cast only satisfies the signature, since mode "r" never writes.
  FILE* list = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  // If fmemopen refuses a buffer, such as the empty one, the result is no records, which is also
  // what the "" case expects.
  if (list == nullptr) return seen;
  ReadUninstallList(list, [&seen](const UninstallRecord& r) {
    // Indexes by r.kind, so this table must list the kinds in the order of their values.
    static const char* const kNames[] = {"File", "Folder", "Pattern", "Self"};
    std::string line = kNames[r.kind];
    // Angle brackets show an empty but non-null field: "Pattern::*.tmp" prints as "Pattern <>
    // <*.tmp>". Self has neither field, so it prints bare.
    if (r.path != nullptr) line += std::string(" <") + r.path + ">";
    if (r.pattern != nullptr) line += std::string(" <") + r.pattern + ">";
    seen.push_back(line);
  });
  fclose(list);
  return seen;
}

struct ListCase {
  std::string text;
  std::vector<std::string> records;
};

// Prints only the input text, escaped, so a failing case shows the list it was given.
void PrintTo(const ListCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.text);
}

class UninstallListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(UninstallListTest, ReadsTheRecords) {
  EXPECT_EQ(Records(GetParam().text), GetParam().records);
}

// 513 is one more than the longest value that is kept. The 512-character case is read whole, and
// the 513-character one is dropped without cutting it.
const std::string kLongValue(513, 'v');
// Keys of 33 and of 32 characters are both skipped as unknown, and reading resumes right after
// their colon.
const std::string kLongKey(33, 'k');

// The rules the cases pin down are these. Kind names ignore case. Leading blanks and blank lines
// are skipped, but spaces inside a value are kept. A value may end at end of input. An empty File
// or Folder value, a Pattern with no second colon, an over-long value and a line holding a NUL are
// each dropped, and the records that follow still parse. After "Self:" the next record begins at
// once, so "Self:File:x" yields two records. Test names are indices because the list texts are not
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallListTest,
    ::testing::Values(
        ListCase{"File:/a/b\nFolder:/a\nPattern:/p:*.txt\nSelf:",
                 {"File </a/b>", "Folder </a>", "Pattern </p> <*.txt>", "Self"}},
        ListCase{"FILE:x\nfolder:y\npAtTeRn:z:w\nSELF:",
                 {"File <x>", "Folder <y>", "Pattern <z> <w>", "Self"}},
        ListCase{"File:  spaced name \n\n\t File:next", {"File <  spaced name >", "File <next>"}},
        ListCase{"File:last", {"File <last>"}}, ListCase{"Self:File:x\n", {"Self", "File <x>"}},
        // Malformed lists: nothing cut, nothing run together, the walk goes on.
        ListCase{"Self:\nFile:x\n", {"Self", "File <x>"}}, ListCase{"File:\nFile:x\n", {"File <x>"}},
        ListCase{"Folder:\n\nFolder:y", {"Folder <y>"}}, ListCase{"Pattern:*.txt\nFile:x\n", {"File <x>"}},
        ListCase{"Pattern::*.tmp\n", {"Pattern <> <*.tmp>"}}, ListCase{"Pattern:/p:\nFile:x\n", {"File <x>"}},
        ListCase{"File:" + kLongValue + "\nFile:ok\n", {"File <ok>"}},
        ListCase{"File:" + std::string(512, 'v') + "\n", {"File <" + std::string(512, 'v') + ">"}},
        ListCase{"Pattern:" + kLongValue + ":*\nFile:ok\n", {"File <ok>"}},
        ListCase{kLongKey + ":File:ok\n", {"File <ok>"}},
        ListCase{std::string(32, 'k') + ":File:ok\n", {"File <ok>"}},
        ListCase{"Unknown:File:ok\n", {"File <ok>"}}, ListCase{"::File:ok", {"File <ok>"}},
        ListCase{std::string("File:a\0b\nFile:ok\n", 17), {"File <ok>"}},
        ListCase{std::string("Fi\0le:\nFile:ok\n", 15), {"File <ok>"}}, ListCase{"File", {}},
        ListCase{"Pattern:/no/colon", {}}, ListCase{"", {}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::to_string(info.index); });

class SelfDestructTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sRoot = ScratchPath("installed");
    MakeFolders(m_sRoot + "/Resources");
  }
  std::string Path(const std::string& tail) const { return m_sRoot + "/" + tail; }
  // The list is written fresh for each run. The working directory is Resources only while
  // SelfDestruct() runs.
  int Run(const std::string& list) {
    EXPECT_TRUE(WriteTextFile(Path("Resources/uninstall.log"), list));
    ScopedCurrentDir inResources(Path("Resources"));
    return SelfDestruct();
  }
  std::string m_sRoot;
};

// The list orders files, then patterns, then folders from innermost to outermost, so each folder
// is already empty when it is reached; Self comes last. Kind names are in mixed case on purpose.
// "pattern::cache.*" has an empty folder, so it matches in the current directory, which is
// Resources.
TEST_F(SelfDestructTest, RemovesEverythingListedAndThenItself) {
  MakeFolders(Path("game/data/sub"));
  for (const char* file : {"game/readme.txt", "game/data/a.dat", "game/data/sub/b.dat", "game/data/c.tmp",
                           "game/data/d.tmp", "Resources/cache.bin"}) {
    ASSERT_TRUE(WriteTextFile(Path(file), "x"));
  }
  std::string list = "FILE:" + Path("game/readme.txt") + "\nfile:" + Path("game/data/a.dat") +
                     "\nFile:" + Path("game/data/sub/b.dat") + "\nPATTERN:" + Path("game/data") +
                     ":*.tmp\npattern::cache.*\nFolder:" + Path("game/data/sub") +
                     "\nfolder:" + Path("game/data") + "\nFOLDER:" + Path("game") + "\nself:";
  // 1 means the Self record was acted on: the list itself is gone as well.
  EXPECT_EQ(Run(list), 1);
  EXPECT_FALSE(Exists(Path("game")));
  EXPECT_FALSE(Exists(Path("Resources/cache.bin")));
  EXPECT_FALSE(Exists(Path("Resources/uninstall.log")));
}

// A Folder record removes no folder that still holds files, and a missing File is passed over
// without stopping. Without Self the result is 0 and the list stays.
TEST_F(SelfDestructTest, WithoutSelfTheListStaysAndAFullFolderToo) {
  MakeFolders(Path("full"));
  ASSERT_TRUE(WriteTextFile(Path("full/keep"), "x"));
  EXPECT_EQ(Run("Folder:" + Path("full") + "\nFile:" + Path("missing") + "\n"), 0);
  EXPECT_TRUE(Exists(Path("full/keep")));
  EXPECT_TRUE(Exists(Path("Resources/uninstall.log")));
}

// "~/" names the home of whoever runs the list, so one list serves every user
// of a shared install; there a user's run removes only what lies in their
// home, and never the installation's files or the list.
TEST_F(SelfDestructTest, AUsersRunOfASharedListRemovesOnlyWhatIsInTheirHome) {
  const std::string home = getenv("HOME");
  const std::string data = home + "/shared-game-data";
  MakeFolders(data);
  ASSERT_TRUE(WriteTextFile(data + "/save.dat", "x"));
  ASSERT_TRUE(WriteTextFile(Path("outside.txt"), "keep"));
  ASSERT_TRUE(WriteTextFile(Path("Resources/cache.bin"), "keep"));
  // The file one level above home is named twice, as "~/../" and as an absolute path, so both
  // routes out of home are tried.
  ASSERT_TRUE(WriteTextFile(home + "/../beside-home.txt", "keep"));
  const std::string list = "File:~/shared-game-data/save.dat\nFile:" + Path("outside.txt") +
                           "\nPattern::cache.*\nFile:~/../beside-home.txt\nFile:" + home +
                           "/../beside-home.txt\nFolder:~/shared-game-data\nSelf:";
  ASSERT_TRUE(WriteTextFile(Path("Resources/uninstall.log"), list));
  {
    ScopedCurrentDir inResources(Path("Resources"));
    // Only the "~/" records are acted on. outside.txt, the cache.* pattern, both routes to
    // beside-home.txt and the Self record are all left alone.
    RemoveUsersOwnData();
  }
  EXPECT_FALSE(Exists(data));
  EXPECT_TRUE(Exists(Path("outside.txt")));
  EXPECT_TRUE(Exists(Path("Resources/cache.bin")));
  EXPECT_TRUE(Exists(home + "/../beside-home.txt"));
  EXPECT_TRUE(Exists(Path("Resources/uninstall.log")));

  // The game's own run of the same list takes "~/" the same way.
  MakeFolders(data);
  ASSERT_TRUE(WriteTextFile(data + "/save.dat", "x"));
  // The full run expands "~/" to the same home and also carries out every record that the user's
  // run skipped.
  EXPECT_EQ(Run(list), 1);
  EXPECT_FALSE(Exists(data));
  EXPECT_FALSE(Exists(Path("outside.txt")));
  EXPECT_FALSE(Exists(Path("Resources/uninstall.log")));
  // Removed whatever the runs did with it, so the test leaves nothing outside its scratch folder.
  unlink((home + "/../beside-home.txt").c_str());
}

// With no uninstall.log in the current directory the result is 0.
TEST_F(SelfDestructTest, NoListRemovesNothing) {
  ScopedCurrentDir inResources(Path("Resources"));
  EXPECT_EQ(SelfDestruct(), 0);
}

// A FIFO in the list's place is no list, as a missing one is: both runs
// return at once and remove nothing.
TEST_F(SelfDestructTest, AFifoInTheListsPlaceIsNoList) {
  // The FIFO stands where the list would be. If it were opened for reading with no writer, the run
  // would block.
  const std::string list = Path("Resources/uninstall.log");
  ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
  ScopedCurrentDir inResources(Path("Resources"));
  int result = -1;
  EXPECT_TRUE(nonregular::ReturnsWithoutBlocking([&] { result = SelfDestruct(); }, list));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(nonregular::ReturnsWithoutBlocking([] { RemoveUsersOwnData(); }, list));
  // Nothing removed the FIFO either, even though it stands at the list's own path.
  EXPECT_TRUE(Exists(list));
}

// Each link gets its own kind of record. The File record names a file link. The two Patterns reach
// into real/ and, through dir-link, into outside/. The last Pattern, "*", would match dir-link
// itself. The Folder record names a link to a folder.
TEST_F(SelfDestructTest, LinksAreRemovedNeverFollowed) {
  MakeFolders(Path("outside/inner"));
  MakeFolders(Path("game/real"));
  ASSERT_TRUE(WriteTextFile(Path("outside/precious.txt"), "keep"));
  ASSERT_TRUE(WriteTextFile(Path("outside/inner/precious.txt"), "keep"));
  ASSERT_TRUE(WriteTextFile(Path("game/real/own.txt"), "x"));
  ASSERT_EQ(symlink(Path("outside/precious.txt").c_str(), Path("game/file-link").c_str()), 0);
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("game/dir-link").c_str()), 0);
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("game/folder-link").c_str()), 0);

  std::string list = "File:" + Path("game/file-link") + "\nPattern:" + Path("game") +
                     ":*/*.txt\nPattern:" + Path("game") + ":*/*/*.txt\nPattern:" + Path("game") +
                     ":*\nFolder:" + Path("game/folder-link") + "\n";
  Run(list);
  EXPECT_FALSE(Exists(Path("game/file-link")));
  EXPECT_FALSE(Exists(Path("game/real/own.txt")));
  EXPECT_TRUE(IsLink(Path("game/dir-link"))) << "a link to a folder matches as a folder";
  // A Folder record leaves a link alone, and the folder it points to, outside/, keeps its files.
  EXPECT_TRUE(IsLink(Path("game/folder-link")));
  EXPECT_EQ(testsupport::ReadFile(Path("outside/precious.txt")), "keep");
  EXPECT_EQ(testsupport::ReadFile(Path("outside/inner/precious.txt")), "keep");
}

// The folder named sub.txt is there to show that patterns match files only.
TEST(DelPatternTest, MatchesFilesOnlyAndRefusesAPatternTooLongToHold) {
  std::string root = ScratchPath("pattern");
  MakeFolders(root + "/sub.txt");
  for (const char* file : {"/a.txt", "/b.txt", "/c.dat", "/[x].txt"})
    ASSERT_TRUE(WriteTextFile(root + file, "x"));

  // Backslashes escape the brackets, so only the file literally named "[x].txt" matches.
  DelPattern(root.c_str(), "\\[x\\].txt");
  EXPECT_FALSE(Exists(root + "/[x].txt"));
  EXPECT_TRUE(Exists(root + "/a.txt"));

  // 604 characters. The pattern is refused whole rather than shortened, because a shortened
  // pattern could match files it was never meant to.
  std::string longPattern = std::string(600, '*') + ".txt";
  DelPattern(root.c_str(), longPattern.c_str());
  EXPECT_TRUE(Exists(root + "/a.txt")) << "a cut pattern could match more";

  DelPattern(root.c_str(), "nothing-*");
  // A null folder or a null pattern removes nothing and does not stop the test.
  DelPattern(nullptr, "*");
  DelPattern(root.c_str(), nullptr);
  {
    ScopedCurrentDir inRoot(root);
    // An empty folder means the current directory, which here is root, so *.txt removes a.txt and
    // b.txt.
    DelPattern("", "*.txt");
  }
  EXPECT_FALSE(Exists(root + "/a.txt"));
  EXPECT_FALSE(Exists(root + "/b.txt"));
  EXPECT_TRUE(Exists(root + "/sub.txt"));
  EXPECT_TRUE(Exists(root + "/c.dat"));
  DeleteExecutableBF();
}

}  // namespace
