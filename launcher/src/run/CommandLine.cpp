/*
 * Pure functions over argc and argv: they spot a desktop launch and flag options, and build both
 * the saved command line and the message sent to a running copy. Every fixed buffer is filled
 * through AppendCut, which appends and always keeps room for the terminator.
 */
#include "run/CommandLine.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace {

bool Is(const char* arg, const char* option) {
  return arg != nullptr && std::strcmp(arg, option) == 0;
}

bool IsIgnoringCase(const char* arg, const char* option) {
  return arg != nullptr && strcasecmp(arg, option) == 0;
}

}  // namespace

void AppendCut(char* out, size_t size, const char* text) {
  if (size == 0 || text == nullptr) return;
  // Bounded by size - 1, so an unterminated out counts as full; e.g. size 8, out "abc", text
  // "defgh" gives "abcdefg".
  size_t length = strnlen(out, size - 1);
  while (*text != '\0' && length + 1 < size) out[length++] = *text++;
  out[length] = '\0';
}

bool IsFinderLaunch(int argc, char** argv) {
  return argc >= 2 && argv[1] != nullptr && std::strncmp(argv[1], "-psn", 4) == 0;
}

bool WantsNoNativeGui(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (Is(argv[k], "-MakeGob") || Is(argv[k], "-MakePatchGob")) return true;
  }
  return false;
}

bool WantsUninstall(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (Is(argv[k], "-Uninstall")) return true;
  }
  return false;
}

void SaveCommandLine(int argc, char** argv, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  AppendCut(out, size, "\"");
  AppendCut(out, size, argc > 0 ? argv[0] : "");
  AppendCut(out, size, "\" ");
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    // A null argument adds neither text nor a space.
    if (arg == nullptr) continue;
    if (IsIgnoringCase(arg, "-install") || IsIgnoringCase(arg, "-installcd") ||
        IsIgnoringCase(arg, "-safemode"))
      continue;
    if (IsIgnoringCase(arg, "-InstallDeck") || IsIgnoringCase(arg, "-InstallEnvironment") ||
        IsIgnoringCase(arg, "-InstallTutorial")) {
      // Also skips the value after the option; when the option is last, this ends the loop.
      ++k;
      continue;
    }
    AppendCut(out, size, arg);
    AppendCut(out, size, " ");
  }
}

std::string CommandLineMessage(int argc, char** argv) {
  std::string message = "CommandLine|";
  for (int k = 0; k < argc; ++k) {
    // A null argument still gets its '|', so there is one field per argument; {"game","-x"} gives
    // "CommandLine|game|-x|".
    if (argv[k] != nullptr) message += argv[k];
    message += '|';
  }
  return message;
}

void ComposeCommandLineMessage(int argc, char** argv, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  // The temporary string lives until the end of this statement, so c_str() stays valid inside
  // AppendCut.
  AppendCut(out, size, CommandLineMessage(argc, argv).c_str());
}
