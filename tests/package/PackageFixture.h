#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BundleRun.h"

// What the package tests share: the shell installed with "cmake --install"
// into a fresh prefix, the small game in game/, and the tools they run.
namespace package {

namespace fs = std::filesystem;

fs::path SourceDir();
fs::path GameSource();   // tests/package/game
fs::path DesktopTool();  // tools/desktop/gameshell-desktop

// A program found on PATH, run with `args` (the first is its name).
bundle::Result Tool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

// "cmake --install" of the tree the tests were built in.
void InstallShell(const fs::path& prefix);

// Builds game/ with its Makefile in `build` against the shell in `prefix`;
// returns the bundle.
fs::path MakeToneGame(const fs::path& prefix, const fs::path& build);

// The ToneGame bundle's executable, headless, with a private home under scratch.
bundle::Result RunGame(const fs::path& app, const std::vector<std::string>& args, const fs::path& scratch,
                       const std::map<std::string, std::string>& env);

// Every file and folder under root, relative, with each file's bytes
// (folders end in "/").
std::map<std::string, std::string> Snapshot(const fs::path& root);

}  // namespace package
