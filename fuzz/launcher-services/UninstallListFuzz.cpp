// Any bytes as "uninstall.log": every record reported fits the reader's limits
// and the reading ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/UninstallList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The input is read in place through a read-only stream; no empty-input stream is ever opened.
  FILE* list = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (list == nullptr) return 0;
  // The callback runs once per reported record, with checks chosen by its kind.
  ReadUninstallList(list, [](const UninstallRecord& record) {
    switch (record.kind) {
      case UninstallRecord::kFile:
      case UninstallRecord::kFolder:
        if (record.path == nullptr || record.path[0] == '\0' || strlen(record.path) > kUninstallValueMax)
          abort();
        break;
      // A pattern record may have an empty path, but its pattern must be non-empty and its path
      // must hold no newline.
      case UninstallRecord::kPattern:
        if (record.path == nullptr || record.pattern == nullptr || record.pattern[0] == '\0' ||
            strlen(record.path) > kUninstallValueMax || strlen(record.pattern) > kUninstallValueMax ||
            strchr(record.path, '\n') != nullptr) {
          abort();
        }
        break;
      // A self record carries nothing to check.
      case UninstallRecord::kSelf: break;
    }
  });
  fclose(list);
  return 0;
}
