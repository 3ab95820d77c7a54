#include "platform/preferences/PrefsStore.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "Latin1.h"
#include "platform/process/InterProcessLock.h"

namespace {

// A store larger than this is not a preferences file of ours.
constexpr off_t kMaxStoreBytes = 16 * 1024 * 1024;

using Changes = std::map<std::string, std::optional<std::string>>;  // UTF-8 key -> value or removal
using DomainKey = std::pair<std::string, int>;

std::mutex s_pendingLock;
std::map<DomainKey, Changes> s_pending;

struct PlistHolder {
  plist_t node = nullptr;
  ~PlistHolder() {
    if (node != nullptr) plist_free(node);
  }
};

// The domain's dictionary as stored; an absent, unreadable or malformed file
// reads as an empty one.
plist_t ReadStore(const std::string& path) {
  plist_t dict = nullptr;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxStoreBytes) {
      std::string bytes(static_cast<size_t>(st.st_size), '\0');
      size_t got = 0;
      while (got < bytes.size()) {
        ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (got == bytes.size()) plist_from_memory(bytes.data(), static_cast<uint32_t>(got), &dict);
    }
    close(fd);
  }
  if (dict != nullptr && plist_get_node_type(dict) != PLIST_DICT) {
    plist_free(dict);
    dict = nullptr;
  }
  return dict != nullptr ? dict : plist_new_dict();
}

void Apply(plist_t dict, const Changes& changes) {
  for (const auto& [key, value] : changes) {
    if (value) {
      plist_dict_set_item(dict, key.c_str(), plist_new_string(value->c_str()));
    } else if (plist_dict_get_item(dict, key.c_str()) != nullptr) {
      plist_dict_remove_item(dict, key.c_str());
    }
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file so that a crash leaves either the old or the new store,
// never a torn one.
bool WriteDurably(const std::string& path, const char* data, size_t size, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The rename itself is made durable through the folder.
  std::string folder = path.substr(0, path.rfind('/'));
  int dirFd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  ok = fsync(dirFd) == 0;
  close(dirFd);
  return ok;
}

Changes TakePending(const char* appID, PrefsUser user) {
  std::lock_guard<std::mutex> hold(s_pendingLock);
  auto it = s_pending.find(DomainKey(appID, user));
  if (it == s_pending.end()) return Changes();
  Changes changes = std::move(it->second);
  s_pending.erase(it);
  return changes;
}

Changes CopyPending(const char* appID, PrefsUser user) {
  std::lock_guard<std::mutex> hold(s_pendingLock);
  auto it = s_pending.find(DomainKey(appID, user));
  return it == s_pending.end() ? Changes() : it->second;
}

}  // namespace

void PrefsSetValue(const char* key, const char* value, const char* appID, PrefsUser user) {
  if (key == nullptr || appID == nullptr) return;
  std::optional<std::string> stored;
  if (value != nullptr) stored = Latin1ToUtf8(value);
  std::lock_guard<std::mutex> hold(s_pendingLock);
  s_pending[DomainKey(appID, user)][Latin1ToUtf8(key)] = std::move(stored);
}

bool PrefsSynchronize(const char* appID, PrefsUser user) {
  if (appID == nullptr) return false;
  Changes changes = TakePending(appID, user);
  std::string path;
  if (!PrefsDomainFile(appID, user, true, &path)) return false;

  // Other processes write the same domain: read, change and replace it as one.
  InterProcessLock lock((path + ".lock").c_str());
  if (!lock.Held()) return false;

  PlistHolder dict;
  dict.node = ReadStore(path);
  Apply(dict.node, changes);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(dict.node, &xml, &length);
  if (xml == nullptr) return false;
  bool ok = WriteDurably(path, xml, length, user == kPrefsAnyUser ? 0644 : 0600);
  plist_to_xml_free(xml);
  return ok;
}

bool PrefsCopyValue(const char* key, const char* appID, PrefsUser user, std::string* value) {
  if (key == nullptr || appID == nullptr || value == nullptr) return false;
  std::string utf8Key = Latin1ToUtf8(key);
  Changes pending = CopyPending(appID, user);
  auto staged = pending.find(utf8Key);
  if (staged != pending.end()) {
    if (!staged->second) return false;
    return Utf8ToLatin1(staged->second->c_str(), value);
  }

  std::string path;
  if (!PrefsDomainFile(appID, user, false, &path)) return false;
  PlistHolder dict;
  dict.node = ReadStore(path);
  plist_t item = plist_dict_get_item(dict.node, utf8Key.c_str());
  if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return false;
  char* text = nullptr;
  plist_get_string_val(item, &text);
  if (text == nullptr) return false;
  bool ok = Utf8ToLatin1(text, value);
  free(text);
  return ok;
}
