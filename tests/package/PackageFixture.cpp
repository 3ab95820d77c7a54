/*
 * Finds the source and build trees through environment variables, installs the shell from the
 * build tree into a chosen prefix, builds the sample game with its Makefile, runs the game
 * headless with a private home, and records folder trees. An unset variable gives an empty path,
 * so GameSource and DesktopTool then become paths relative to the working directory. InstallShell
 * has to fill the prefix before MakeToneGame runs, because the Makefile finds the shell only
 * through the prefix's lib/pkgconfig.
 */
#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace package {

namespace {

// Returns an empty path when the variable is unset, so callers can test the result with empty().
fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? fs::path(value) : fs::path();
}

}  // namespace

fs::path SourceDir() {
  return FromEnvironment("GAMESHELL_SOURCE_DIR");
}
fs::path GameSource() {
  return SourceDir() / "tests/package/game";
}
fs::path DesktopTool() {
  return SourceDir() / "tools/desktop/gameshell-desktop";
}

bundle::Result Tool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  // Running through /usr/bin/env makes the first argument a program name looked up on PATH, as the
  // header promises.
  return bundle::RunProgram("/usr/bin/env", args, env, 300);
}

void InstallShell(const fs::path& prefix) {
  const fs::path build = FromEnvironment("GAMESHELL_BINARY_DIR");
  // A failed ASSERT here returns only from this function; callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE so that the test stops too.
  ASSERT_FALSE(build.empty()) << "GAMESHELL_BINARY_DIR is not set";
  bundle::Result installed = Tool({"cmake", "--install", build.string(), "--prefix", prefix.string()});
  ASSERT_EQ(installed.exitStatus, 0) << installed.output;
}

fs::path MakeToneGame(const fs::path& prefix, const fs::path& build) {
  fs::create_directories(build);
  // make works inside the build folder while the Makefile and SRC point into the source tree, so
  // build output never lands in the sources; PKG_CONFIG_PATH points pkg-config at the installed
  // shell.
  bundle::Result built = Tool({"make", "-C", build.string(), "-f", (GameSource() / "Makefile").string(),
                               "SRC=" + GameSource().string()},
                              {{"PKG_CONFIG_PATH", (prefix / "lib/pkgconfig").string()}});
  EXPECT_EQ(built.exitStatus, 0) << built.output;
  // The bundle path is returned even when make failed; the EXPECT records the failure and the
  // caller checks HasFailure.
  return build / "ToneGame.app";
}

bundle::Result RunGame(const fs::path& app, const std::vector<std::string>& args, const fs::path& scratch,
                       const std::map<std::string, std::string>& env) {
  // These defaults keep the game off any display and away from the real home and preferences;
  // DISPLAY and WAYLAND_DISPLAY are set to empty strings.
  std::map<std::string, std::string> all = {
      {"HOME", (scratch / "home").string()},
      {"QMW_PREFS_ALL_USERS_DIR", (scratch / "prefs-all-users").string()},
      {"SDL_VIDEODRIVER", "dummy"},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""},
  };
  fs::create_directories(scratch / "home");
  fs::create_directories(scratch / "prefs-all-users");
  // Caller entries replace defaults key by key, for example the SDL_AUDIODRIVER=disk set by the
  // tone test.
  for (const auto& [name, value] : env) all[name] = value;
  return bundle::RunProgram(app / "Contents/MacOS/ToneGame", args, all, 60);
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    // Folders get a trailing slash and empty content, so an empty folder still appears and cannot
    // collide with a file of the same name.
    if (item.is_directory())
      entries[relative + "/"] = "";
    else
      entries[relative] = testsupport::ReadFile(item.path());
  }
  return entries;
}

}  // namespace package
