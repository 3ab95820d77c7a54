#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>

// What the signal handler needs and must not compute itself, prepared on
// ordinary threads beforehand.  Text fields are written only while their
// `ready` flag is clear and read only after it was seen set.
struct CrashSettings {
  char programPath[4096];
  char reportPrefix[4096];  // folder + stem + " Crash "
  char logPath[4096];
  std::atomic<long> utcOffsetSeconds{0};
  std::atomic<bool> ready{false};
};
CrashSettings& TheCrashSettings();

// What the terminate handler learnt of the exception that ended the game.
struct CrashException {
  char type[512];
  char message[2048];
  std::atomic<bool> recorded{false};
};
CrashException& TheCrashException();

// True once the fatal-signal handlers are in place (threads started from
// then on get an alternate signal stack).
bool CrashHandlersActive();

// Whether a sanitizer of this build owns the fatal signals (its handlers
// print its report; a second handler in front would hide or garble it).
constexpr bool SanitizerOwnsFatalSignals() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

void OnFatalSignal(int signalNumber, siginfo_t* info, void* context);
void OnTerminate();
void RememberPreviousTerminateHandler();
