#include "platform/process/ProcessSerial.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ProcStat {
  char state;
  uint64_t startTicks;
};

// Reads /proc/<pid>/stat.  The command name (field 2) may hold blanks and
// parentheses, so the fields are counted from its last ')'.
bool ReadProcStat(int pid, ProcStat* out) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';

  const char* p = strrchr(text, ')');
  if (p == nullptr || p[1] != ' ') return false;
  p += 2;
  out->state = *p;
  // After the name: state is field 3, start time field 22.
  for (int field = 3; field < 22; ++field) {
    p = strchr(p, ' ');
    if (p == nullptr) return false;
    ++p;
  }
  char* end = nullptr;
  unsigned long long ticks = strtoull(p, &end, 10);
  if (end == p) return false;
  out->startTicks = ticks;
  return true;
}

}  // namespace

int GetCurrentProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return kProcessNotFoundErr;
  ProcStat stat;
  int pid = static_cast<int>(getpid());
  if (!ReadProcStat(pid, &stat)) return kProcessNotFoundErr;
  psn->highLongOfPSN = static_cast<uint32_t>(pid);
  psn->lowLongOfPSN = static_cast<uint32_t>(stat.startTicks);
  return kProcessNoErr;
}

int GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
  if (psn == nullptr) return kProcessNotFoundErr;
  int pid = static_cast<int>(psn->highLongOfPSN);
  if (pid <= 0) return kProcessNotFoundErr;
  ProcStat stat;
  if (!ReadProcStat(pid, &stat)) return kProcessNotFoundErr;
  // A zombie has ended; only its parent has not collected it yet.
  if (stat.state == 'Z' || stat.state == 'X' || stat.state == 'x') return kProcessNotFoundErr;
  if (static_cast<uint32_t>(stat.startTicks) != psn->lowLongOfPSN) return kProcessNotFoundErr;
  if (info != nullptr) {
    info->processNumber = *psn;
    info->processId = pid;
    info->processLaunchTicks = stat.startTicks;
  }
  return kProcessNoErr;
}
