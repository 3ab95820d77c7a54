// gameshell-desktop as a player meets it: the game in the desktop's menu with
// its icon and document types, a document opened from the desktop reaching
// the game, and uninstall leaving the data folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "BundleRun.h"
#include "PackageFixture.h"
#include "support/FileText.h"

namespace {

namespace fs = std::filesystem;

// The path lies under the folder given as XDG_DATA_HOME. Its file name is built from the sample
// bundle's identifier, so it holds only for the bundle that CopyBundle copies.
const char* const kSampleEntry = "applications/com.qmworks.SampleGame.desktop";

// Points XDG_DATA_HOME at the given folder, which is the only folder each test inspects. The last
// argument is the time limit passed to RunProgram.
bundle::Result Desktop(const std::vector<std::string>& args, const fs::path& share) {
  return bundle::RunProgram(package::DesktopTool(), args, {{"XDG_DATA_HOME", share.string()}}, 60);
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  // Creates any missing parent folders first, so callers can write deep paths such as
  // icons/hicolor/64x64/apps in one call.
  fs::create_directories(file.parent_path());
  testsupport::WriteFile(file.string(), bytes);
}

// What another application already keeps in the data folder: an entry with a
// document type of its own, the cache that names it, an icon.
void AnotherApplication(const fs::path& share) {
  WriteFile(share / "applications/org.example.Other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=text/x-other;\n");
  WriteFile(share / "icons/hicolor/64x64/apps/org.example.Other.png", "other icon");
  // Building mimeinfo.cache here puts the cache into the "before" snapshot. The uninstall must
  // then leave it with the other application's line intact.
  bundle::Result cached = package::Tool({"update-desktop-database", (share / "applications").string()});
  // An ASSERT inside a void helper only returns from the helper. The caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE so that the test stops too.
  ASSERT_EQ(cached.exitStatus, 0) << cached.output;
}

struct EntryCase {
  const char* name;
  const char* folder;  // where the bundle lies
  bool shared;         // the data folder already holds another application's files
};

// Shows each case in test output by its name, instead of gtest's byte dump of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

class DesktopEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DesktopEntry, InstallWritesAValidEntryIconAndTypeAndUninstallLeavesTheFolderAsItWas) {
  const EntryCase& c = GetParam();
  bundle::TempDir scratch;
  const fs::path share = scratch.path() / "share";
  fs::create_directories(share);
  // The other application's files go in before the snapshot. The final comparison then proves that
  // uninstall removes only the game's files and leaves the shared cache as it was.
  if (c.shared) {
    ASSERT_NO_FATAL_FAILURE(AnotherApplication(share));
  }
  // The snapshot is taken before the bundle is copied or installed. Any file that either install
  // adds, changes or leaves behind makes the final comparison fail.
  const auto before = package::Snapshot(share);
  fs::create_directories(scratch.path() / c.folder);
  // The bundle lies under c.folder, so the folder name of each case reaches the entry the tool
  // writes.
  const fs::path app = bundle::CopyBundle(scratch.path() / c.folder);

  // A second install (the bundle moved, say) replaces the first.
  for (int pass = 0; pass < 2; ++pass) {
    bundle::Result installed = Desktop({"install", app.string()}, share);
    ASSERT_EQ(installed.exitStatus, 0) << installed.output;
  }
  const fs::path entry = share / kSampleEntry;
  // The output is checked apart from the status. Any message at all fails the test, not only a
  // failing exit.
  bundle::Result valid = package::Tool({"desktop-file-validate", entry.string()});
  EXPECT_EQ(valid.exitStatus, 0) << valid.output << testsupport::ReadFile(entry);
  EXPECT_EQ(valid.output, "");
  // The theme icon must match the bundle's own SampleGame.png byte for byte.
  EXPECT_EQ(testsupport::ReadFile(share / "icons/hicolor/64x64/apps/com.qmworks.SampleGame.png"),
            testsupport::ReadFile(bundle::Resources(app) / "SampleGame.png"));
  // A fresh XDG_CONFIG_HOME and empty desktop variables keep the answer to the scratch folders
  // rather than the runner's own settings.
  bundle::Result handler = package::Tool({"xdg-mime", "query", "default", "application/x-samplegame-save"},
                                         {{"XDG_DATA_HOME", share.string()},
                                          {"XDG_CONFIG_HOME", (scratch.path() / "config").string()},
                                          {"XDG_CURRENT_DESKTOP", ""},
                                          {"DESKTOP_SESSION", ""}});
  EXPECT_EQ(handler.output, "com.qmworks.SampleGame.desktop\n");
  // Only the shared case had a cache before. The other application's type must still be listed in
  // it after the game's install.
  if (c.shared) {
    const std::string cache = testsupport::ReadFile(share / "applications/mimeinfo.cache");
    EXPECT_NE(cache.find("text/x-other=org.example.Other.desktop;"), std::string::npos) << cache;
  }

  bundle::Result removed = Desktop({"uninstall", app.string()}, share);
  EXPECT_EQ(removed.exitStatus, 0) << removed.output;
  // Equality with the first snapshot covers both install passes: nothing from either may remain.
  EXPECT_EQ(package::Snapshot(share), before);
}

// The lambda turns each case's name into the test's name. Test names may hold only letters, digits
// and underscores, so the name fields must never hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Places, DesktopEntry,
    ::testing::Values(EntryCase{"EmptyDataFolder", "My Games", false},
                      // Every character the entry's quoting rules single out.
                      EntryCase{"SharedDataFolder", "Spiele \xC3\xBC \"$x\" `y` 100% \\z ~(a;b)&|<>*?#'",
                                true}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// The desktop starts the game from the entry with the document: the launcher
// sees its desktop form and hands the document to the game as an
// open-document event.
TEST(DesktopLaunch, OpenedDocumentReachesTheGameAsAnOpenDocumentEvent) {
  bundle::TempDir scratch;
  const fs::path prefix = scratch.path() / "prefix";
  ASSERT_NO_FATAL_FAILURE(package::InstallShell(prefix));
  const fs::path built = package::MakeToneGame(prefix, scratch.path() / "build");
  // MakeToneGame returns a path rather than aborting its caller. This check stops the test if it
  // recorded a failure.
  ASSERT_FALSE(HasFailure());
  // Not "%": GLib looks for the program under the entry's still-escaped name.
  const fs::path games = scratch.path() / "Spiele \xC3\xBC \"$x\" `y` \\z";
  fs::create_directories(games);
  const fs::path app = games / "ToneGame.app";
  // The bundle is moved after it is built, so the install must record this new path and not the
  // build location.
  fs::rename(built, app);

  const fs::path share = scratch.path() / "share";
  // The share folder is not created first, so the install has to make the data folder itself.
  bundle::Result installed = Desktop({"install", app.string()}, share);
  ASSERT_EQ(installed.exitStatus, 0) << installed.output;
  // The document's name holds a space, quotes and a dollar sign. The launcher must pass it to the
  // game unchanged for the exact path check below to match.
  const fs::path document = scratch.path() / "level 'one' \xC3\xBC $1.lvl";
  WriteFile(document, "level\n");
  const fs::path messages = scratch.path() / "messages.txt";
  const fs::path home = scratch.path() / "home";
  fs::create_directories(home);
  fs::create_directories(scratch.path() / "prefs-all-users");
  // gio launch starts the installed entry the way a desktop would. The dummy SDL drivers and the
  // empty DISPLAY and WAYLAND_DISPLAY keep the game off any real screen or sound device, and
  // TONEGAME_MESSAGES names the file read below.
  bundle::Result launched =
      package::Tool({"gio", "launch", (share / "applications/org.example.MadeToneGame.desktop").string(),
                     document.string()},
                    {{"XDG_DATA_HOME", share.string()},
                     {"HOME", home.string()},
                     {"QMW_PREFS_ALL_USERS_DIR", (scratch.path() / "prefs-all-users").string()},
                     {"TONEGAME_MESSAGES", messages.string()},
                     {"SDL_VIDEODRIVER", "dummy"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"DISPLAY", ""},
                     {"WAYLAND_DISPLAY", ""}});
  ASSERT_EQ(launched.exitStatus, 0) << launched.output;

  // The desktop does not wait for the game: its log says when it has ended.
  const fs::path log = home / "Library/Application Support/Quillmarsh/ToneGame/ToneGame.txt";
  // The loop polls the log every 50 ms for up to 60 s. On timeout the loop simply ends, and the
  // check below reports the failure with the log attached.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (testsupport::ReadFile(log).find("[main] Exiting") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The file must hold exactly one line: OpenFile followed by the document's full path. A missing
  // event, a second event or an altered path all fail.
  EXPECT_EQ(testsupport::ReadFile(messages), "OpenFile|" + document.string() + "\n")
      << testsupport::ReadFile(log);
}

// Refusals: one line on standard error, a non-zero status, nothing written.
struct RefusalCase {
  const char* name;
  // Builds the case's files under scratch or share and returns the tool's arguments. It runs
  // before the snapshot, so anything it writes counts as the starting state.
  std::function<std::vector<std::string>(const fs::path& scratch, const fs::path& share)> arrange;
  // The expected exit status: 0 for help, 2 for usage errors, 1 for refusals.
  int status;
  // Text that must appear somewhere in the merged output.
  const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

// Builds a PNG header with no image data, enough for the tool to read the size from it.
std::string Png(unsigned width, unsigned height) {
  // The explicit length of 16 keeps the embedded zero bytes, which would otherwise end the literal
  // early.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (unsigned value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((value >> shift) & 0xFF);
  // The explicit length of 5 keeps the zero bytes here too.
  return png + std::string("\x08\x06\0\0\0", 5);
}

// A bundle with just what the tool reads.
fs::path FakeBundle(const fs::path& scratch, const std::string& identifier, const std::string& icon = "") {
  // The bundle's name is fixed, so a second call in the same scratch folder writes over the first.
  const fs::path app = scratch / "Fake.app";
  std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>CFBundleExecutable</key><string>Fake</string>"
      "<key>CFBundleIdentifier</key><string>" +
      identifier + "</string>";
  // An empty icon leaves out both the CFBundleIconFile key and the icon file.
  if (!icon.empty()) {
    plist += "<key>CFBundleIconFile</key><string>icon.png</string>";
    WriteFile(app / "Contents/Resources/icon.png", icon);
  }
  WriteFile(app / "Contents/Info.plist", plist + "</dict></plist>\n");
  WriteFile(app / "Contents/MacOS/Fake", "#!/bin/sh\n");
  // The executable is given mode 0755 so that it is runnable.
  chmod((app / "Contents/MacOS/Fake").c_str(), 0755);
  return app;
}

class DesktopRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DesktopRefusal, SaysWhyInOneLineAndWritesNothing) {
  const RefusalCase& c = GetParam();
  bundle::TempDir scratch;
  const fs::path share = scratch.path() / "share";
  fs::create_directories(share);
  const std::vector<std::string> args = c.arrange(scratch.path(), share);
  const auto before = package::Snapshot(share);

  bundle::Result result = Desktop(args, share);
  EXPECT_EQ(result.exitStatus, c.status) << result.output;
  EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
  // Only refusals (status 1) are held to the one-line format. Help and usage output may span
  // several lines.
  if (c.status == 1) {
    // rfind with position 0 returns 0 only when the output starts with the prefix.
    EXPECT_EQ(result.output.rfind("gameshell-desktop: ", 0), 0u) << result.output;
    // Exactly one newline is allowed, so a refusal that also prints usage or a second message
    // fails.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
  // Even a refused command must leave the data folder exactly as arrange left it.
  EXPECT_EQ(package::Snapshot(share), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopRefusal,
    ::testing::Values(
        RefusalCase{"Help",
                    [](const fs::path&, const fs::path&) { return std::vector<std::string>{"--help"}; }, 0,
                    "usage: gameshell-desktop install BUNDLE"},
        RefusalCase{"NoCommand", [](const fs::path&, const fs::path&) { return std::vector<std::string>{}; },
                    2, "usage:"},
        RefusalCase{"UnknownCommand",
                    [](const fs::path& s, const fs::path&) {
                      // The scratch folder exists, so the usage error can only come from the
                      // unknown command.
                      return std::vector<std::string>{"open", s.string()};
                    },
                    2, "usage:"},
        RefusalCase{"PlainFolder",
                    [](const fs::path& s, const fs::path&) {
                      // The folder exists but holds nothing of a bundle.
                      return std::vector<std::string>{"install", s.string()};
                    },
                    1, "not a game bundle"},
        RefusalCase{"MissingFolder",
                    [](const fs::path& s, const fs::path&) {
                      // This path is never created.
                      return std::vector<std::string>{"install", (s / "Gone.app").string()};
                    },
                    1, "not a game bundle"},
        RefusalCase{"IdentifierNotReverseDns",
                    [](const fs::path& s, const fs::path&) {
                      // The space makes this identifier fail as a reverse-DNS name.
                      return std::vector<std::string>{"install", FakeBundle(s, "my game").string()};
                    },
                    1, "not a reverse-DNS name"},
        RefusalCase{"IconNoThemeSize",
                    [](const fs::path& s, const fs::path&) {
                      // 50x50 matches no theme size. The expected message quotes these numbers.
                      return std::vector<std::string>{
                          "install", FakeBundle(s, "org.example.Fake", Png(50, 50)).string()};
                    },
                    1, "the icon is 50x50"},
        RefusalCase{"IconNotPng",
                    [](const fs::path& s, const fs::path&) {
                      // The icon's content lacks the PNG header.
                      return std::vector<std::string>{"install",
                                                      FakeBundle(s, "org.example.Fake", "GIF89a").string()};
                    },
                    1, "not a PNG image"},
        RefusalCase{
            "SomeoneElsesEntry",
            [](const fs::path& s, const fs::path& share) {
              // The entry's file name is the one the fake bundle's identifier leads to, but its
              // content was not written by the tool. Uninstall must leave it alone.
              WriteFile(share / "applications/org.example.Fake.desktop",
                        "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n");
              return std::vector<std::string>{"uninstall", FakeBundle(s, "org.example.Fake").string()};
            },
            1, "left alone"},
        RefusalCase{"InstallOverSomeoneElsesEntry",
                    [](const fs::path& s, const fs::path& share) {
                      // The same foreign entry must survive an install, which has to refuse rather
                      // than overwrite it.
                      WriteFile(share / "applications/org.example.Fake.desktop",
                                "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n");
                      return std::vector<std::string>{"install", FakeBundle(s, "org.example.Fake").string()};
                    },
                    1, "left alone"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
