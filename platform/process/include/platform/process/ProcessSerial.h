#pragma once

#include <cstdint>

// Eight bytes that name one process for as long as the machine runs: its
// process id and its start time (clock ticks since boot, as /proc gives it).
// A process id that the system hands out again comes with another start time,
// so a record of an ended process never matches a live one.
struct ProcessSerialNumber {
  uint32_t highLongOfPSN;  // process id
  uint32_t lowLongOfPSN;   // start time, low 32 bits
};

constexpr int kProcessNoErr = 0;
constexpr int kProcessNotFoundErr = -1;

struct ProcessInfoRec {
  ProcessSerialNumber processNumber;
  int processId;
  uint64_t processLaunchTicks;  // since boot
};

// This process's serial number.
int GetCurrentProcess(ProcessSerialNumber* psn);

// Succeeds only for a live process (not ended, not a zombie) whose id and
// start time both match and that runs as this process's user: a process
// manager knows only the processes of its own user's session.  info may be
// null.
int GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);

// True for a live process whose id and start time both match, whichever user
// runs it.
bool IsLiveProcessOfAnyUser(const ProcessSerialNumber* psn);
