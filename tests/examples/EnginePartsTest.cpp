// The sample engine's own pieces that matter beyond the demo: the hand-over
// of ended stream voices between threads, and the uninstall list it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "StreamEnds.h"
#include "UninstallList.h"

namespace {

TEST(StreamEnds, EveryPostedHandleIsTakenOnceAcrossThreads) {
  StreamEnds box;
  const unsigned int kHandles = 20000;
  unsigned int posted = 0;
  std::thread audio([&] {
    for (unsigned int h = 1; h <= kHandles; ++h) {
      while (!box.Post(h)) std::this_thread::yield();  // full: the game thread catches up
      ++posted;
    }
  });
  std::set<unsigned int> taken;
  while (taken.size() < kHandles) {
    if (unsigned int h = box.Take()) {
      EXPECT_TRUE(taken.insert(h).second) << "taken twice: " << h;
    }
  }
  audio.join();
  EXPECT_EQ(posted, kHandles);
  EXPECT_EQ(box.Take(), 0u);
  EXPECT_EQ(*taken.begin(), 1u);
  EXPECT_EQ(*taken.rbegin(), kHandles);
}

TEST(StreamEnds, FullBoxDropsAndCountsInsteadOfWaiting) {
  StreamEnds box;
  for (unsigned int h = 1; h <= StreamEnds::kCapacity; ++h) EXPECT_TRUE(box.Post(h));
  EXPECT_FALSE(box.Post(99));
  EXPECT_EQ(box.Dropped(), 1u);
  EXPECT_TRUE(box.Post(0)) << "handle 0 names no voice and needs no room";
  std::set<unsigned int> taken;
  while (unsigned int h = box.Take()) taken.insert(h);
  EXPECT_EQ(taken.size(), static_cast<size_t>(StreamEnds::kCapacity));
  EXPECT_EQ(taken.count(99), 0u);
}

TEST(UninstallList, NamesTheDesktopEntryThenTheLogsThenTheFoldersInnermostFirstAndItselfLast) {
  struct Case {
    const char* folder;
    const char* exe;
    const char* dataHome;
    const char* expected;
  } cases[] = {
      {"/h/Library/Application Support/Quillmarsh/SampleGame/", "SampleGame", "/h/.local/share",
       "File:/h/.local/share/applications/com.qmworks.SampleGame.desktop\n"
       "Pattern:/h/.local/share/icons/hicolor:*/apps/com.qmworks.SampleGame.png\n"
       "File:/h/Library/Application Support/Quillmarsh/SampleGame/SampleGame.txt\n"
       "File:/h/Library/Application Support/Quillmarsh/SampleGame/dsWrapLog.txt\n"
       "Folder:/h/Library/Application Support/Quillmarsh/SampleGame/\n"
       "Folder:/h/Library/Application Support/Quillmarsh/\n"
       "Self:"},
      // The launcher's log drops a three-letter extension of its name, and so
      // does the identifier.
      {"/d/Game/", "Game.bin", "/x y",
       "File:/x y/applications/com.qmworks.Game.desktop\nPattern:/x "
       "y/icons/hicolor:*/apps/com.qmworks.Game.png\n"
       "File:/d/Game/Game.txt\nFile:/d/Game/dsWrapLog.txt\nFolder:/d/Game/\nFolder:/d/\nSelf:"},
      // A folder at the top has no folder around it to name; no data folder,
      // or one a Pattern record cannot carry, names no desktop entry.
      {"/Game/", "Game", "", "File:/Game/Game.txt\nFile:/Game/dsWrapLog.txt\nFolder:/Game/\nSelf:"},
      {"/Game/", "Game", "/a:b", "File:/Game/Game.txt\nFile:/Game/dsWrapLog.txt\nFolder:/Game/\nSelf:"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UninstallListText(c.folder, c.exe, c.dataHome), c.expected) << c.folder;
}

TEST(UninstallList, DesktopDataHomeFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdgDataHome;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/data", "/home/p", "/data"},
      {nullptr, "/home/p", "/home/p/.local/share"},
      {"relative/ignored", "/home/p", "/home/p/.local/share"},
      {"", "", ""},
  };
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string data = savedData ? savedData : "", home = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    if (c.xdgDataHome)
      setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
    else
      unsetenv("XDG_DATA_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(DesktopDataHome(), c.expected) << (c.xdgDataHome ? c.xdgDataHome : "(unset)");
  }
  if (savedData)
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  if (savedHome)
    setenv("HOME", home.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
