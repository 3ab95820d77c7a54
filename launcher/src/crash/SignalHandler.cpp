// The fatal-signal handler.  Everything here is async-signal-safe: system
// calls, memory reads checked against the mappings, and formatting into fixed
// buffers.  It never allocates, never takes a lock, never calls stdio, the
// loader (dl_iterate_phdr) or backtrace().
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "crash/CivilTime.h"
#include "crash/CrashState.h"
#include "crash/ProcessMaps.h"
#include "crash/SafeText.h"
#include "crash/SignalNames.h"
#include "crash/StackScan.h"

namespace {

constexpr size_t kMaxFrames = 64;

// The thread writing the report, 0 while none is.
std::atomic<pid_t> s_reportingThread{0};
ProcessMaps s_maps;
char s_reportPath[4096 + 64];

pid_t ThreadId() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

void PutTime(SafeText& out, const CivilTime& t, char dateTimeSeparator, char timeSeparator) {
  out.Decimal(t.year, 4).Char('-').Decimal(t.month, 2).Char('-').Decimal(t.day, 2).Char(dateTimeSeparator);
  out.Decimal(t.hour, 2).Char(timeSeparator).Decimal(t.minute, 2).Char(timeSeparator).Decimal(t.second, 2);
}

// "<folder><stem> Crash 2026-12-13 10-41-07.txt", a number added when a
// report of the same second exists; -1 when none could be created.
int CreateReportFile(const CrashSettings& settings, const CivilTime& t) {
  for (int attempt = 1; attempt <= 9; ++attempt) {
    size_t n = SafeAppend(s_reportPath, sizeof s_reportPath, 0, settings.reportPrefix);
    n = SafeAppendDecimal(s_reportPath, sizeof s_reportPath, n, t.year, 4);
    n = SafeAppend(s_reportPath, sizeof s_reportPath, n, "-");
    n = SafeAppendDecimal(s_reportPath, sizeof s_reportPath, n, t.month, 2);
    n = SafeAppend(s_reportPath, sizeof s_reportPath, n, "-");
    n = SafeAppendDecimal(s_reportPath, sizeof s_reportPath, n, t.day, 2);
    n = SafeAppend(s_reportPath, sizeof s_reportPath, n, " ");
    n = SafeAppendDecimal(s_reportPath, sizeof s_reportPath, n, t.hour, 2);
    n = SafeAppend(s_reportPath, sizeof s_reportPath, n, "-");
    n = SafeAppendDecimal(s_reportPath, sizeof s_reportPath, n, t.minute, 2);
    n = SafeAppend(s_reportPath, sizeof s_reportPath, n, "-");
    n = SafeAppendDecimal(s_reportPath, sizeof s_reportPath, n, t.second, 2);
    if (attempt > 1) {
      n = SafeAppend(s_reportPath, sizeof s_reportPath, n, " ");
      n = SafeAppendDecimal(s_reportPath, sizeof s_reportPath, n, attempt, 1);
    }
    SafeAppend(s_reportPath, sizeof s_reportPath, n, ".txt");
    const int fd = open(s_reportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void PutModuleAddress(SafeText& out, uintptr_t address) {
  ProcessMaps::Module module;
  if (!s_maps.ModuleOf(address, &module)) {
    out.Put(" ?");
    return;
  }
  out.Put(" +0x").Hex(address - module.bias).Char(' ').Put(module.first->path, module.first->pathLength);
}

void WriteReport(int fd, int signalNumber, const siginfo_t* info, const ucontext_t* context,
                 const CivilTime& t, long offset) {
  const CrashSettings& settings = TheCrashSettings();
  SafeText out(fd);
  out.Put("Crash report\n");
  out.Put("Program: ").Put(settings.programPath).Char('\n');
  out.Put("Time: ");
  PutTime(out, t, ' ', ':');
  const long magnitude = offset < 0 ? -offset : offset;
  out.Put(offset < 0 ? " -" : " +").Decimal(magnitude / 3600, 2).Char(':').Decimal(magnitude / 60 % 60, 2);
  out.Char('\n');

  const char* name = SignalName(signalNumber);
  out.Put("Signal: ").Put(name != nullptr ? name : "signal").Put(" (").Decimal(signalNumber).Put(")");
  const char* code = SignalCodeText(signalNumber, info->si_code);
  out.Put(", ").Put(code != nullptr ? code : "code").Put(" (code ").Decimal(info->si_code).Put(")\n");
  if (signalNumber != SIGABRT)
    out.Put("Fault address: ").Address(reinterpret_cast<uintptr_t>(info->si_addr)).Char('\n');

  const pid_t tid = ThreadId();
  char threadName[17] = {};
  syscall(SYS_prctl, PR_GET_NAME, threadName, 0, 0, 0);
  out.Put("Thread: ").Decimal(tid).Put(" \"").Put(threadName).Put("\"");
  out.Put(tid == getpid() ? " (the main thread)\n" : "\n");

  const CrashException& exception = TheCrashException();
  if (exception.recorded.load(std::memory_order_acquire)) {
    out.Put("Exception: ").Put(exception.type).Char('\n');
    out.Put("Message: ").Put(exception.message).Char('\n');
  }

  uintptr_t pc = 0, sp = 0;
#if defined(__x86_64__)
  pc = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
  sp = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  pc = static_cast<uintptr_t>(context->uc_mcontext.pc);
  sp = static_cast<uintptr_t>(context->uc_mcontext.sp);
#elif defined(__i386__)
  pc = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
  sp = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_ESP]);
#endif
  out.Put("Instruction pointer: ").Address(pc).Char('\n');
  out.Put("Stack pointer: ").Address(sp).Char('\n');

  // The rest may read memory; what is above is in the file already if that
  // goes wrong.
  out.Flush();
  const bool haveMaps = s_maps.Read();
  uintptr_t frames[kMaxFrames];
  const size_t count = haveMaps ? ScanStack(s_maps, pc, sp, frames, kMaxFrames) : 0;
  out.Put("Frames (the first is where it stopped, the others return addresses found on its stack):\n");
  for (size_t k = 0; k < count; ++k) {
    out.Char('#').Decimal(static_cast<int64_t>(k)).Char(' ').Address(frames[k]);
    PutModuleAddress(out, frames[k]);
    out.Char('\n');
  }
  out.Put("Modules (load address, build-id, path):\n");
  for (size_t k = 0; k < s_maps.Count(); ++k) {
    ProcessMaps::Module module;
    if (!s_maps.ModuleAt(k, &module)) continue;
    out.Address(module.bias).Char(' ');
    if (module.buildIdLength == 0) out.Char('-');
    for (size_t b = 0; b < module.buildIdLength; ++b) out.Hex(module.buildId[b], 2);
    out.Char(' ').Put(module.first->path, module.first->pathLength).Char('\n');
  }
  out.Put("End of report\n");
}

void AppendLine(const char* path, const char* first, const char* second) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  SafeText(fd).Put(first).Put(second).Char('\n');
  close(fd);
}

// Back to the default action, so that the process ends by this very signal:
// the exit status, a core dump and a debugger see what they would have seen
// without the handler.  A fault happens again as soon as the handler
// returns; a signal that was sent is sent again (it stays pending until the
// handler returns).
void DieOfSignal(int signalNumber, const siginfo_t* info) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
  if (info->si_code <= 0 || signalNumber == SIGABRT) syscall(SYS_tgkill, getpid(), ThreadId(), signalNumber);
}

}  // namespace

void OnFatalSignal(int signalNumber, siginfo_t* info, void* rawContext) {
  const int savedErrno = errno;
  const pid_t self = ThreadId();
  pid_t none = 0;
  if (!s_reportingThread.compare_exchange_strong(none, self)) {
    // A fault while writing the report ends the process at once; a second
    // thread that crashes meanwhile waits for the first to end it.
    if (none != self) {
      for (;;) pause();
    }
    DieOfSignal(signalNumber, info);
    return;
  }

  const CrashSettings& settings = TheCrashSettings();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long offset = settings.utcOffsetSeconds.load(std::memory_order_relaxed);
  const CivilTime t = CivilFromSeconds(static_cast<int64_t>(now.tv_sec) + offset);
  const ucontext_t* context = static_cast<const ucontext_t*>(rawContext);

  const bool toFile = settings.ready.load(std::memory_order_acquire);
  const int fd = toFile ? CreateReportFile(settings, t) : -1;
  if (fd >= 0) {
    WriteReport(fd, signalNumber, info, context, t, offset);
    close(fd);
    AppendLine(settings.logPath, "[crash] The game crashed; crash report written to: ", s_reportPath);
    SafeText(STDERR_FILENO).Put("The game crashed; crash report written to: ").Put(s_reportPath).Char('\n');
  } else {
    // Before the data folder is known (or when it cannot be written) the
    // report goes to standard error.
    WriteReport(STDERR_FILENO, signalNumber, info, context, t, offset);
  }
  DieOfSignal(signalNumber, info);
  errno = savedErrno;
}
