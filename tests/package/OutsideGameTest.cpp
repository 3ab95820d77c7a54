// A game built outside this tree against the installed shell, the way an
// engine maker builds one: with the CMake package (and packaged for players
// with cpack), and with a plain Makefile over pkg-config.  Each bundle is moved to another folder, the
// install prefix and the build folder are deleted, and the game must still play its tone through the mixer it
// carries.
#include <gtest/gtest.h>

#include "BundleRun.h"
#include "Captures.h"
#include "PackageFixture.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  fs::path (*build)(const fs::path& prefix, const fs::path& scratch);  // returns the bundle
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

fs::path OnlyFile(const fs::path& folder, const std::string& ending) {
  fs::path found;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
      EXPECT_TRUE(found.empty()) << found << " and " << item.path();
      found = item.path();
    }
  }
  return found;
}

// The game's packages from the installed shell's package: the command, the
// icon at its size, the licence's own text, the desktop tool in the archive.
void ExpectPackages(const fs::path& build, const fs::path& scratch) {
  const fs::path out = scratch / "packages";
  bundle::Result packed =
      package::Tool({"cpack", "--config", (build / "CPackConfig.cmake").string(), "-B", out.string()});
  ASSERT_EQ(packed.exitStatus, 0) << packed.output;
  const fs::path deb = OnlyFile(out, ".deb");
  EXPECT_EQ(deb.filename().string().rfind("tonegame_0.3~beta1_", 0), 0u) << deb;
  bundle::Result lint = package::Tool({"lintian", "--fail-on", "error,warning", deb.string()});
  EXPECT_EQ(lint.exitStatus, 0) << lint.output;
  bundle::Result listing = package::Tool({"dpkg-deb", "-c", deb.string()});
  for (const char* part :
       {" ./usr/games/tonegame -> ../lib/games/org.example.ToneGame/ToneGame.app/Contents/MacOS/ToneGame\n",
        " ./usr/share/icons/hicolor/48x48/apps/org.example.ToneGame.png\n",
        " ./usr/lib/games/org.example.ToneGame/ToneGame.app/Contents/Resources/levels/first.txt\n"})
    EXPECT_NE(listing.output.find(part), std::string::npos) << part << listing.output;
  const fs::path root = scratch / "root";
  ASSERT_EQ(package::Tool({"dpkg-deb", "-x", deb.string(), root.string()}).exitStatus, 0);
  const std::string copyright = testsupport::ReadFile(root / "usr/share/doc/tonegame/copyright");
  for (const char* part :
       {"\nLicense: MIT\n Permission is hereby granted", "\n .\n THE SOFTWARE IS PROVIDED"})
    EXPECT_NE(copyright.find(part), std::string::npos) << part << copyright;
  bundle::Result archive = package::Tool({"tar", "-tzf", OnlyFile(out, ".tar.gz").string()});
  EXPECT_NE(archive.output.find("/gameshell-desktop\n"), std::string::npos) << archive.output;
  EXPECT_NE(archive.output.find("/ToneGame.app/Contents/MacOS/ToneGame\n"), std::string::npos)
      << archive.output;
}

fs::path BuildWithCMake(const fs::path& prefix, const fs::path& scratch) {
  const fs::path build = scratch / "build";
  bundle::Result configured = package::Tool({"cmake", "-S", package::GameSource().string(), "-B",
                                             build.string(), "-DCMAKE_PREFIX_PATH=" + prefix.string()});
  EXPECT_EQ(configured.exitStatus, 0) << configured.output;
  bundle::Result built = package::Tool({"cmake", "--build", build.string()});
  EXPECT_EQ(built.exitStatus, 0) << built.output;

  // The bundle holds what the function was given, under the names the
  // launcher and the desktop tool look for.
  const fs::path app = build / "ToneGame.app";
  for (const char* part :
       {"MacOS/ToneGame", "Resources/corvanec.dylib", "Resources/libSonomix.so", "Resources/libTunebox.so",
        "Resources/tone.wav", "Resources/levels/first.txt", "Resources/ToneGame.png"})
    EXPECT_TRUE(fs::is_regular_file(app / "Contents" / part)) << part;
  const std::string plist = testsupport::ReadFile(app / "Contents/Info.plist");
  for (const char* value : {"<string>ToneGame</string>", "<string>org.example.ToneGame</string>",
                            "<string>ToneGame.png</string>", "<string>application/x-tonegame-level</string>"})
    EXPECT_NE(plist.find(value), std::string::npos) << value << "\n" << plist;
  ExpectPackages(build, scratch);
  return app;
}

fs::path BuildWithMake(const fs::path& prefix, const fs::path& scratch) {
  return package::MakeToneGame(prefix, scratch / "build");
}

class OutsideGame : public ::testing::TestWithParam<Case> {};

TEST_P(OutsideGame, BundlePlaysItsToneAfterMovingAway) {
  bundle::TempDir scratch;
  const fs::path prefix = scratch.path() / "prefix";
  ASSERT_NO_FATAL_FAILURE(package::InstallShell(prefix));
  const fs::path built = GetParam().build(prefix, scratch.path());
  ASSERT_FALSE(HasFailure());

  const fs::path games = scratch.path() / "My Games ü";
  fs::create_directories(games);
  const fs::path app = games / "ToneGame.app";
  fs::rename(built, app);
  fs::remove_all(prefix);
  fs::remove_all(scratch.path() / "build");

  const fs::path mix = scratch.path() / "mix.raw";
  bundle::Result played = package::RunGame(
      app, {}, scratch.path(),
      {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", mix.string()}, {"SDL_DISKAUDIODELAY", "10"}});
  ASSERT_FALSE(played.timedOut) << played.output;
  EXPECT_EQ(played.exitStatus, 0) << played.output;

  // The mixer at full volume passes a lone voice through unchanged.
  const capture::Pcm tone = capture::ReadWave(app / "Contents/Resources/tone.wav");
  const capture::Pcm heard = capture::ReadMixerBlocks(mix);
  ASSERT_GT(tone.Frames(), 0u);
  EXPECT_GT(capture::Peak(heard), 8000) << "silent: " << played.output;
  EXPECT_GE(capture::FindAligned(heard, capture::ToStereo(tone), 1), 0) << "the tone is not in the capture";
}

INSTANTIATE_TEST_SUITE_P(Builds, OutsideGame,
                         ::testing::Values(Case{"CMakePackage", BuildWithCMake},
                                           Case{"PkgConfigMakefile", BuildWithMake}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
