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

// The start of /proc/<pid>/<name>, as a string, in `text`.
template <size_t N>
bool ReadProcFile(int pid, const char* name, char (&text)[N]) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", pid, name);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, text, N - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  return true;
}

// Reads /proc/<pid>/stat.  The command name (field 2) may hold blanks and
// parentheses, so the fields are counted from its last ')'.
bool ReadProcStat(int pid, ProcStat* out) {
  char text[1024];
  if (!ReadProcFile(pid, "stat", text)) return false;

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

// The effective user of a process, from the "Uid:" line of /proc/<pid>/status
// (real, effective, saved, file-system).  The owner of /proc/<pid> is no
// substitute: it turns to root for a process that may not be dumped.
bool ReadEffectiveUser(int pid, uid_t* out) {
  char text[4096];
  if (!ReadProcFile(pid, "status", text)) return false;
  const char* line = strstr(text, "\nUid:");
  if (line == nullptr) return false;
  unsigned long real = 0, effective = 0;
  if (sscanf(line + 5, "%lu %lu", &real, &effective) != 2) return false;
  *out = static_cast<uid_t>(effective);
  return true;
}

// A live process whose start time matches the serial number's.
bool FindLiveProcess(const ProcessSerialNumber* psn, ProcStat* stat) {
  if (psn == nullptr) return false;
  int pid = static_cast<int>(psn->highLongOfPSN);
  if (pid <= 0) return false;
  if (!ReadProcStat(pid, stat)) return false;
  // A zombie has ended; only its parent has not collected it yet.
  if (stat->state == 'Z' || stat->state == 'X' || stat->state == 'x') return false;
  return static_cast<uint32_t>(stat->startTicks) == psn->lowLongOfPSN;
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
  ProcStat stat;
  if (!FindLiveProcess(psn, &stat)) return kProcessNotFoundErr;
  const int pid = static_cast<int>(psn->highLongOfPSN);
  uid_t user;
  if (!ReadEffectiveUser(pid, &user) || user != geteuid()) return kProcessNotFoundErr;
  if (info != nullptr) {
    info->processNumber = *psn;
    info->processId = pid;
    info->processLaunchTicks = stat.startTicks;
  }
  return kProcessNoErr;
}

bool IsLiveProcessOfAnyUser(const ProcessSerialNumber* psn) {
  ProcStat stat;
  return FindLiveProcess(psn, &stat);
}
