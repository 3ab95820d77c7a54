#include "platform/preferences/PrefsStore.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "Latin1.h"
#include "StoreBytes.h"
#include "platform/files/RegularFile.h"
#include "platform/process/InterProcessLock.h"

namespace {

// A store larger than this is not a preferences file of ours.
constexpr size_t kMaxStoreBytes = 16 * 1024 * 1024;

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

// What a domain's file held when it was read.  `dict` is always a dictionary
// the caller owns: the stored one, or an empty one.
struct StoreRead {
  enum State {
    kNoData,      // no file, or a file of no bytes: nothing to lose
    kDictionary,  // the stored dictionary
    kDamaged,     // something at the path that is no store: keep it aside before writing
    kUnreadable,  // a file that could not be read now: leave it alone
  } state = kNoData;
  int error = 0;  // errno, for kUnreadable
  PlistHolder dict;
};

void ReadStore(const std::string& path, StoreRead* out) {
  out->dict.node = nullptr;
  std::string bytes;
  switch (ReadRegularFile(path.c_str(), kMaxStoreBytes, &bytes)) {
    case RegularFileRead::kRead:
      if (bytes.empty()) {
        out->state = StoreRead::kNoData;
      } else {
        out->dict.node = StoreDictFromBytes(bytes.data(), bytes.size());
        out->state = out->dict.node != nullptr ? StoreRead::kDictionary : StoreRead::kDamaged;
      }
      break;
    case RegularFileRead::kCannotOpen:
      out->error = errno;
      out->state = (errno == ENOENT || errno == ENOTDIR) ? StoreRead::kNoData : StoreRead::kUnreadable;
      break;
    case RegularFileRead::kNotRegular:
    case RegularFileRead::kTooLarge: out->state = StoreRead::kDamaged; break;
    case RegularFileRead::kReadFailed:
    case RegularFileRead::kNoMemory:
      out->error = errno;
      out->state = StoreRead::kUnreadable;
      break;
  }
  if (out->dict.node == nullptr) out->dict.node = plist_new_dict();
}

// Moves whatever is at `path` to "<path>.damaged-YYYYMMDD-HHMMSS" (local time),
// with "-2", "-3" ... after it when that name is taken: an earlier kept copy
// is never replaced.
bool KeepAside(const std::string& path, std::string* kept) {
  char stamp[32];
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr || strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0)
    return false;
  const std::string base = path + ".damaged-" + stamp;
  for (int n = 1; n < 100; ++n) {
    *kept = n == 1 ? base : base + "-" + std::to_string(n);
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept->c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL) return false;
    // A file system without the no-replace rename: every writer of the store
    // holds its lock here, so looking first is enough among them.
    struct stat st;
    if (lstat(kept->c_str(), &st) == 0) continue;
    return errno == ENOENT && rename(path.c_str(), kept->c_str()) == 0;
  }
  return false;
}

// Each store that cannot be written is named on standard error once per
// process, not at every write.
void ReportOnce(const std::string& path, const std::string& text) {
  static std::mutex s_lock;
  static std::set<std::string> s_reported;
  std::lock_guard<std::mutex> hold(s_lock);
  if (s_reported.insert(path).second) fprintf(stderr, "%s\n", text.c_str());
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

  StoreRead stored;
  ReadStore(path, &stored);
  if (stored.state == StoreRead::kUnreadable) {
    ReportOnce(path, "Preferences: cannot read " + path + " (" + strerror(stored.error) +
                         "); it is left as it is and changes to it are not saved");
    return false;
  }
  if (stored.state == StoreRead::kDamaged) {
    // Never write over a store that could not be read: its other keys may
    // still be recovered from the copy.
    std::string kept;
    if (!KeepAside(path, &kept)) {
      ReportOnce(path, "Preferences: " + path + " is not a readable store and cannot be moved aside (" +
                           strerror(errno) + "); it is left as it is and changes to it are not saved");
      return false;
    }
    fprintf(stderr, "Preferences: %s could not be read; it is kept as %s and a new store is started\n",
            path.c_str(), kept.c_str());
  }
  Apply(stored.dict.node, changes);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(stored.dict.node, &xml, &length);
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
  StoreRead stored;
  ReadStore(path, &stored);
  std::string text;
  return StoreStringValue(stored.dict.node, utf8Key.c_str(), &text) && Utf8ToLatin1(text.c_str(), value);
}
