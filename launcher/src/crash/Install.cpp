#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "crash/AltStack.h"
#include "crash/CrashReports.h"
#include "crash/CrashState.h"
#include "launcher/HostServices.h"
#include "log/LogFileName.h"

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::atomic<bool> s_active{false};
bool s_terminateInstalled = false;

void Copy(char* to, size_t size, const char* from) {
  if (from == nullptr) from = "";
  size_t n = strlen(from);
  if (n >= size) n = size - 1;
  memcpy(to, from, n);
  to[n] = '\0';
}

// The handler cannot read the time zone, so it gets the offset of the
// moment the game started (a change of summer time while it runs is not
// followed).
long CurrentUtcOffset() {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

bool TurnedOff() {
  const char* value = std::getenv("GAMESHELL_CRASH_HANDLER");
  return value != nullptr && strcmp(value, "off") == 0;
}

}  // namespace

CrashSettings& TheCrashSettings() {
  static CrashSettings s_settings;
  return s_settings;
}

CrashException& TheCrashException() {
  static CrashException s_exception;
  return s_exception;
}

bool CrashHandlersActive() {
  return s_active.load(std::memory_order_acquire);
}

void InstallCrashHandlers(const char* programPath) {
  CrashSettings& settings = TheCrashSettings();
  if (!settings.ready.load(std::memory_order_relaxed))
    Copy(settings.programPath, sizeof settings.programPath, programPath);
  settings.utcOffsetSeconds.store(CurrentUtcOffset(), std::memory_order_relaxed);
  if (TurnedOff()) return;

  if (!s_terminateInstalled) {
    s_terminateInstalled = true;
    RememberPreviousTerminateHandler();
    std::set_terminate(&OnTerminate);
  }
  if (SanitizerOwnsFatalSignals() || s_active.load(std::memory_order_relaxed)) return;

  // The main thread's alternate stack lives as long as the process, and past
  // the static destructors: engines crash while exiting too.
  alignas(AltStack) static unsigned char s_mainThreadStack[sizeof(AltStack)];
  new (s_mainThreadStack) AltStack;
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // One report at a time on this thread: the other fatal signals wait.
  for (int signalNumber : kFatalSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : kFatalSignals) sigaction(signalNumber, &action, nullptr);
  s_active.store(true, std::memory_order_release);
}

void PrepareCrashReports() {
  CrashSettings& settings = TheCrashSettings();
  char logPath[256];
  MakeLogFileName(g_UserPath, g_AppFilename, logPath, sizeof logPath);
  // The stem is the log's name without ".txt", so reports sort beside it.
  const size_t stemLength = strlen(logPath) - 4;
  settings.ready.store(false, std::memory_order_release);
  Copy(settings.logPath, sizeof settings.logPath, logPath);
  Copy(settings.reportPrefix, sizeof settings.reportPrefix, "");
  if (stemLength + sizeof " Crash " < sizeof settings.reportPrefix) {
    memcpy(settings.reportPrefix, logPath, stemLength);
    memcpy(settings.reportPrefix + stemLength, " Crash ", sizeof " Crash ");
  }
  settings.utcOffsetSeconds.store(CurrentUtcOffset(), std::memory_order_relaxed);
  settings.ready.store(settings.reportPrefix[0] != '\0', std::memory_order_release);
}
