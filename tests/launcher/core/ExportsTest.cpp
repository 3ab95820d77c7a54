// The host surface as the dynamic symbol table of the built launcher shows
// it: every name an engine may bind to, under its exact (for C++ functions,
// mangled) name, and the launcher's internals kept out of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "LauncherHarness.h"
#include "support/ChildRun.h"

namespace {

// Demangled name -> symbol type letter, from nm.
std::map<std::string, char> DynamicSymbols(const std::string& binary) {
  // Collects the launcher's dynamic symbol table by running nm and keys it by the demangled name,
  // so the lists below can be written as nm prints them.
  std::map<std::string, char> symbols;
  testsupport::ChildOptions options;
  options.program = "nm";
  // -D reads only the dynamic table, --defined-only drops names the binary imports, and -C
  // demangles C++ names into forms such as "Run(int, char**, int)".
  options.argv = {"nm", "-D", "--defined-only", "-C", binary};
  const std::string listing = testsupport::RunChild(options).out;
  std::istringstream lines(listing);
  for (std::string text; std::getline(lines, text);) {
    // "<address> <type> <name>"
    const size_t first = text.find(' ');
    // Each line is "<address> <type> <name>": the type letter sits one past the first space and
    // the name starts three past it. For "0000000000001139 T main", first is 16, the type is
    // text[17] = 'T' and the name is text.substr(19) = "main". Lines with no space or nothing
    // after the type are skipped, and a repeated name keeps the last letter seen.
    if (first == std::string::npos || first + 3 > text.size()) continue;
    symbols[text.substr(first + 3)] = text[first + 1];
  }
  return symbols;
}

TEST(LauncherExports, EveryHostNameIsExportedUnderItsExactName) {
  const auto symbols = DynamicSymbols(harness::LauncherPath());
  // An empty map means nm printed nothing, so the test stops here instead of reporting each name
  // as missing.
  ASSERT_FALSE(symbols.empty()) << "nm found nothing";

  // The strings must match nm's demangled output exactly: a changed parameter type or const
  // changes the name, and this test fails.
  const char* functions[] = {
      "main",
      "SDL_main",
      "SendIPC",
      "Run(int, char**, int)",
      "SdlMainInit()",
      "SdlQuit()",
      "InitCorvane()",
      "UnloadCorvane()",
      "LoadDll(char const*)",
      "FreeDll(void*)",
      "GetDllSymbol(void*, char const*)",
      "GetDllError()",
      "AlreadyRunning()",
      "SendToInstance(char const*)",
      "SetPath(char*)",
      "GetUserPath()",
      "GetHomePath()",
      "GetAppDataPath()",
      "GetMyDocumentsPath()",
      "fsCreatePath(char const*)",
      "fsIsDirectoryWriteable(char const*)",
      "fsCreateDirectory(char const*)",
      "fsSetCurrentDir(char*)",
      "fsGetCurrentDir(char*, int)",
      "fsRemoveDirectory(char const*)",
      "fsRemoveFile(char const*)",
      "SetSystemPreference(int, char const*, char const*, char const*)",
      "GetSystemPreference(int, char const*, char const*, char const*)",
      "RemoveSystemPreference(int, char const*, char const*)",
      "InitLog(int)",
      "CloseLog()",
      "Logf(char const*, ...)",
      "vLogf(char const*, __va_list_tag*)",
      "Logf_flush()",
      "Alertf(char const*, ...)",
      "AskYesNof(char const*, ...)",
      "LaunchWebBrowserf(char const*, ...)",
      "SelfDestruct()",
      "DelPattern(char const*, char const*)",
      "DeleteExecutableBF()",
      "GetFileName(char const*)",
      "GetFileExt(char const*)",
      "BytesToHex(unsigned char const*, int, char*, int)",
      "HexToBytes(char const*, unsigned char*, int, int)",
      "SStringList::Split(char const*, char, int, int, int)",
      "SStringList::operator[](int)",
  };
  for (const char* name : functions) {
    const auto it = symbols.find(name);
    // ASSERT stops at the first missing name. 'T' is a global symbol in the text section; a
    // lowercase 't' would be local.
    ASSERT_NE(it, symbols.end()) << name;
    EXPECT_EQ(it->second, 'T') << name;
  }

  // Plain C names, so demangling leaves them unchanged.
  const char* data[] = {
      "zplGetAppName",    "zplCreate",     "zplRun",        "zplClose",      "zplSendIPC",     "zplInit",
      "zplPump",          "zplQuit",       "g_sDelayedIPC", "g_HaveLock",    "g_nBuild",       "g_Dll",
      "g_AppCommandLine", "g_DllName",     "g_AppNameLong", "g_AppID",       "g_AppNameShort", "g_UserPath",
      "g_AppPath",        "g_AppFilename", "g_AppExePath",  "g_bNoNativeGui"};
  for (const char* name : data) {
    const auto it = symbols.find(name);
    ASSERT_NE(it, symbols.end()) << name;
    // 'B' is global uninitialised data and 'D' is global initialised data; either satisfies the
    // check, since which one applies depends on whether the variable has an initialiser.
    EXPECT_TRUE(it->second == 'B' || it->second == 'D') << name << " is " << it->second;
  }

  // Internals stay hidden.
  for (const char* name : {"MakeLogFileName(char const*, char const*, char*, unsigned long)",
                           "SaveCommandLine(int, char**, char*, unsigned long)", "gArgc", "gArgv"}) {
    // Hidden means absent from the dynamic table altogether, not merely local: any entry at all
    // fails.
    EXPECT_EQ(symbols.count(name), 0u) << name;
  }
}

}  // namespace
