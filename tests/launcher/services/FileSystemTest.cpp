/*
 * Exercises the launcher's file-system helpers against real folders built under a scratch area.
 * The helpers cover making folders, probing whether a folder is writeable, removing files or
 * folders, and getting or setting the working directory. Each test builds its own tree with
 * ScratchPath, MakeFolders and WriteTextFile, then calls a helper. It checks both the integer
 * result and what is on disk afterwards. Most helpers report 1 or 0; fsSetCurrentDir reports the
 * platform's 0 or -1.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ServicesTestEnv.h"
#include "launcher/Folders.h"

namespace {

// Stat follows symbolic links, so a link that points at a folder also counts as a folder here.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileSystemTest, CreatePathMakesEveryFolderAlongThePath) {
  std::string root = ScratchPath("chain");
  // The three tails cover a plain nested path, a trailing slash and a doubled slash, and each must
  // report 1.
  for (const char* tail : {"/a/b/c", "/d/e/", "/f//g"}) {
    EXPECT_EQ(fsCreatePath((root + tail).c_str()), 1) << tail;
  }
  // The empty component in "/f//g" adds no folder of its own, so only /f and /f/g are checked for
  // it.
  for (const char* folder : {"/a", "/a/b", "/a/b/c", "/d/e", "/f/g"}) {
    EXPECT_TRUE(IsFolder(root + folder)) << folder;
  }
  EXPECT_EQ(fsCreatePath((root + "/a/b/c").c_str()), 1) << "existing folders count as made";
}

TEST(FileSystemTest, CreatePathRefusesWhatItCannotMake) {
  std::string root = ScratchPath("refuse");
  MakeFolders(root);
  ASSERT_TRUE(WriteTextFile(root + "/plain", "x"));
  // A regular file partway along the path cannot become a folder, so the whole call fails with 0.
  EXPECT_EQ(fsCreatePath((root + "/plain/sub").c_str()), 0);
  // Both an empty path and a null pointer are refused before anything is touched.
  EXPECT_EQ(fsCreatePath(""), 0);
  EXPECT_EQ(fsCreatePath(nullptr), 0);

  // A path longer than the working buffer is refused whole, not cut.
  std::string longPath = root + "/" + std::string(200, 'x') + "/" + std::string(200, 'y') + "/" +
                         std::string(200, 'z') + "/" + std::string(200, 'w') + "/" + std::string(250, 'v');
  // The root plus 1055 further characters always passes 1024, whatever the scratch root is.
  ASSERT_GE(longPath.size(), 1024u);
  EXPECT_EQ(fsCreatePath(longPath.c_str()), 0);
  // Refusing whole means no prefix of the path is made either, so even the first 200-character
  // folder must be absent.
  EXPECT_FALSE(Exists(root + "/" + std::string(200, 'x')));
}

TEST(FileSystemTest, CreateDirectoryCountsAnyExistingNameAsPresent) {
  std::string root = ScratchPath("dir");
  // Calling again on the same folder still returns 1, and so does calling on a regular file. The
  // helper only asks whether the name exists, not what kind it is.
  EXPECT_EQ(fsCreateDirectory(root.c_str()), 1);
  EXPECT_EQ(fsCreateDirectory(root.c_str()), 1);
  ASSERT_TRUE(WriteTextFile(root + "/file", "x"));
  EXPECT_EQ(fsCreateDirectory((root + "/file").c_str()), 1);
  // Only the last component is created, so with "missing" absent the call fails.
  EXPECT_EQ(fsCreateDirectory((root + "/missing/sub").c_str()), 0);
}

TEST(FileSystemTest, WriteTestLeavesNothingBehind) {
  std::string folder = ScratchPath("writeable") + "/deep/er";
  // The probe first creates the missing "deep/er" folders, then writes and removes its test file.
  EXPECT_EQ(fsIsDirectoryWriteable(folder.c_str()), 1);
  EXPECT_TRUE(IsFolder(folder));
  // The probe's fixed file name must be gone after a successful check.
  EXPECT_FALSE(Exists(folder + "/__QMW_WRITE_TEST__.txt"));
}

TEST(FileSystemTest, WriteTestFailsOnAPlainFileAndNeverWritesThroughALink) {
  std::string root = ScratchPath("notwriteable");
  MakeFolders(root);
  ASSERT_TRUE(WriteTextFile(root + "/plain", "x"));
  EXPECT_EQ(fsIsDirectoryWriteable((root + "/plain").c_str()), 0);

  std::string folder = root + "/linked";
  MakeFolders(folder);
  ASSERT_TRUE(WriteTextFile(root + "/precious", "keep me"));
  // A link carrying the probe file's name points at a file outside the folder. The probe must fail
  // rather than write through the link.
  ASSERT_EQ(symlink((root + "/precious").c_str(), (folder + "/__QMW_WRITE_TEST__.txt").c_str()), 0);
  EXPECT_EQ(fsIsDirectoryWriteable(folder.c_str()), 0);
  // The link target's contents must be unchanged.
  EXPECT_EQ(testsupport::ReadFile(root + "/precious"), "keep me");
}

TEST(FileSystemTest, RemoveFileAndRemoveDirectoryEachTakeOnlyTheirKind) {
  std::string root = ScratchPath("remove");
  MakeFolders(root + "/full");
  MakeFolders(root + "/empty");
  ASSERT_TRUE(WriteTextFile(root + "/full/file", "x"));
  ASSERT_TRUE(WriteTextFile(root + "/target", "x"));
  ASSERT_EQ(symlink((root + "/target").c_str(), (root + "/link").c_str()), 0);

  // A folder that still holds a file is not removed, and its file survives.
  EXPECT_EQ(fsRemoveDirectory((root + "/full").c_str()), 0);
  EXPECT_TRUE(Exists(root + "/full/file"));
  // fsRemoveFile refuses a folder, even an empty one.
  EXPECT_EQ(fsRemoveFile((root + "/empty").c_str()), 0);
  EXPECT_TRUE(IsFolder(root + "/empty"));
  EXPECT_EQ(fsRemoveDirectory((root + "/empty").c_str()), 1);
  EXPECT_FALSE(Exists(root + "/empty"));

  // Removing a link deletes the link itself and leaves its target in place.
  EXPECT_EQ(fsRemoveFile((root + "/link").c_str()), 1);
  EXPECT_FALSE(Exists(root + "/link"));
  EXPECT_TRUE(Exists(root + "/target"));
  // A second removal of the same name fails because nothing is left to remove.
  EXPECT_EQ(fsRemoveFile((root + "/link").c_str()), 0);
  EXPECT_EQ(fsRemoveFile(nullptr), 0);
  EXPECT_EQ(fsRemoveDirectory(nullptr), 0);
}

TEST(FileSystemTest, CurrentDirectoryKeepsThePlatformsResults) {
  std::string root = ScratchPath("cwd");
  MakeFolders(root);
  char old[4096];
  // Saved so the test can return to its starting directory at the end.
  ASSERT_EQ(fsGetCurrentDir(old, sizeof old), 1);

  EXPECT_EQ(fsSetCurrentDir(&root[0]), 0);
  char now[4096];
  ASSERT_EQ(fsGetCurrentDir(now, sizeof now), 1);
  char real[4096];
  // The scratch path may pass through links, so the expected directory is its resolved form.
  ASSERT_NE(realpath(root.c_str(), real), nullptr);
  EXPECT_STREQ(now, real);

  char tiny[4];
  // A 4-byte buffer cannot hold the path, and a zero size or null buffer is refused; each returns
  // 0.
  EXPECT_EQ(fsGetCurrentDir(tiny, sizeof tiny), 0);
  EXPECT_EQ(fsGetCurrentDir(now, 0), 0);
  EXPECT_EQ(fsGetCurrentDir(nullptr, 10), 0);
  std::string missing = root + "/missing";
  EXPECT_EQ(fsSetCurrentDir(&missing[0]), -1);
  // Restores the directory the test started in.
  EXPECT_EQ(fsSetCurrentDir(old), 0);
}

}  // namespace
