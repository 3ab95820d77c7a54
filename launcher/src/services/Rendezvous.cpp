/*
 * Names the socket that a game's running copy listens on, one per user and game, and lists the
 * folders to look for it in. The file name joins up to 32 plain characters of the long name with a
 * 64-bit hash, and forms above 1 get a suffix of their own. The hash covers the name, a newline
 * and the home folder path. The folder list puts $XDG_RUNTIME_DIR first when it is absolute, then
 * a uid-named folder under $TMPDIR or /tmp.
 */
#include "services/Rendezvous.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/folders/FindFolder.h"
#include "services/ResultBuffer.h"

namespace {

// Long enough to recognise the game in a listing; the hash tells games apart.
constexpr size_t kReadablePart = 32;

// Each byte is XORed in and then multiplied. Passing one call's result as the next call's starting
// hash chains several strings into a single value.
uint64_t Fnv1a(const char* text, uint64_t hash = 0xcbf29ce484222325ull) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    hash ^= *p;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

bool IsPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

}  // namespace

std::string RendezvousName(const char* longName, int form) {
  if (longName == nullptr) longName = "";
  std::string name;
  // Every character other than a letter, digit, '.', '-' or '_' becomes '_', and copying stops at
  // 32 characters.
  for (const char* p = longName; *p != '\0' && name.size() < kReadablePart; ++p)
    name += IsPlain(*p) ? *p : '_';
  char hash[24];
  FSRef home;
  char homePath[kTempPathSize] = "";
  // When the home folder cannot be found, the hash is taken over an empty home path instead.
  if (FSFindFolder(kUserDomain, kCurrentUserFolderType, false, &home) != kFolderNoErr ||
      FSRefMakePath(&home, homePath, sizeof homePath) != kFolderNoErr)
    homePath[0] = '\0';
  // The chain hashes the long name, then a newline, then the home path, innermost call first.
  const uint64_t both = Fnv1a(homePath, Fnv1a("\n", Fnv1a(longName)));
  // The '-', 16 hex digits and the NUL fill 18 of the 24 bytes.
  std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(both));
  // For example, form 1 yields "Game-<16 hex digits>.sock" and form 2 yields "Game-<16 hex
  // digits>.2.sock".
  return name + hash + (form > 1 ? "." + std::to_string(form) : std::string()) + ".sock";
}

std::vector<RendezvousFolder> RendezvousFolders() {
  std::vector<RendezvousFolder> folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or unset runtime folder is skipped, and this folder is never created here.
  if (runtime != nullptr && runtime[0] == '/') folders.push_back({runtime, false});
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The trailing slashes are gone by now, so a TMPDIR of "/tmp/" gives "/tmp/qmworks-501" for uid
  // 501.
  folders.push_back({base + "/qmworks-" + std::to_string(geteuid()), true});
  return folders;
}
