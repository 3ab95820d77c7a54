// An engine library that fails the way games fail, for the crash-report
// tests.  Built like any engine (see launcher/HostServices.h).  What it does
// is read from the environment:
//
//   CRASHENGINE_FAIL   how it fails (none when unset: every entry point
//                      returns at once, as a game that quits):
//     null-write    writes through a null pointer in zplRun
//     abort         calls abort() in zplCreate
//     thread        writes through a null pointer on a thread it started
//     thread-recursion  recurses without end on a thread it started
//     recursion     recurses without end in zplRun (stack overflow)
//     divide        integer division by zero in zplRun
//     exception     lets a std::runtime_error escape zplRun
//     at-exit       writes through a null pointer while the process exits
//                   (the log is closed by then)
//     audio-thread  writes through a null pointer in the mixer's stream
//                   callback, on SDL's audio thread, with the device lock held
//     audio-lock    zplRun writes through a null pointer while the audio
//                   thread sits in the stream callback holding the lock
//     alloc-on-signal-stack  a handler of its own, on the alternate signal
//                   stack, allocates (the allocation checker must catch it)
//   CRASHENGINE_DIR    a folder for its sound file
//   CRASHENGINE_TIME   file that gets CLOCK_MONOTONIC (nanoseconds) at the
//                      start of zplCreate, and just before the fault
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

#define LAUNCHER_ENGINE_BUILD
#include "launcher/HostServices.h"
#include "sonomix/dsWrapApi.h"

namespace {

std::string Fail() {
  const char* value = std::getenv("CRASHENGINE_FAIL");
  return value != nullptr ? value : "";
}

void RecordTime() {
  const char* path = std::getenv("CRASHENGINE_TIME");
  if (path == nullptr) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%lld\n",
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (write(fd, line, n) != n) std::perror("CRASHENGINE_TIME");
  close(fd);
}

// The functions the reports must name; never inlined, so that each has its
// own address range in the symbol table.
volatile int* volatile s_nowhere = nullptr;
volatile int s_zero = 0;

__attribute__((noinline)) void CrashEngineNullWrite() {
  RecordTime();
  *s_nowhere = 42;
}

__attribute__((noinline)) int CrashEngineDivide(int value) {
  RecordTime();
  return value / s_zero;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int CrashEngineRecurse(int depth) {
  volatile char frame[256];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return CrashEngineRecurse(depth + 1) + frame[(depth + 1) % sizeof frame];
}
#pragma GCC diagnostic pop

__attribute__((noinline)) void CrashEngineAbort() {
  RecordTime();
  std::abort();
}

__attribute__((noinline)) void CrashEngineThrow() {
  RecordTime();
  throw std::runtime_error("the level file is corrupt");
}

void* ThreadBody(void*) {
  if (Fail() == "thread-recursion") CrashEngineRecurse(0);
  CrashEngineNullWrite();
  return nullptr;
}

// A little WAVE file: the stream voice that plays it ends at once and calls
// the stream callback on the audio thread.
std::string WriteSound() {
  const char* dir = std::getenv("CRASHENGINE_DIR");
  const std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/crash-engine-click.wav";
  const uint32_t frames = 64, dataSize = frames * 4;
  unsigned char header[44];
  auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
  auto put16 = [&](int at, uint16_t v) { std::memcpy(header + at, &v, 2); };
  std::memcpy(header, "RIFF", 4);
  put32(4, 36 + dataSize);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 2);
  put32(24, 44100);
  put32(28, 44100 * 4);
  put16(32, 4);
  put16(34, 16);
  std::memcpy(header + 36, "data", 4);
  put32(40, dataSize);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return path;
  std::fwrite(header, 1, sizeof header, f);
  for (uint32_t k = 0; k < dataSize; ++k) std::fputc(0, f);
  std::fclose(f);
  return path;
}

std::atomic<bool> s_inCallback{false};

__attribute__((noinline)) void CrashEngineStreamEnded(unsigned int) {
  if (Fail() == "audio-thread") CrashEngineNullWrite();
  // audio-lock: stay here, holding the device lock, until the process ends.
  s_inCallback.store(true);
  for (;;) pause();
}

void PlayIntoCallback() {
  const char* dir = std::getenv("CRASHENGINE_DIR");
  dsWrapApi* mixer = dsWrapGetApi((std::string(dir != nullptr ? dir : "/tmp") + "/").c_str());
  mixer->SetStreamCallback(&CrashEngineStreamEnded);
  mixer->Init();
  const unsigned int voice = mixer->CreateBufferAndSource(WriteSound().c_str(), 1);
  mixer->Play(voice, 0);
}

void AllocatingHandler(int) {
  void* volatile p = std::malloc(64);
  std::free(p);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int zplGetAppName(char* shortName, char* longName, char* appId,
                                                         int* build) {
  std::snprintf(shortName, 256, "Crashy");
  std::snprintf(longName, 256, "Crashy Game");
  std::snprintf(appId, 256, "crashygame");
  *build = 7;
  return 0;
}

__attribute__((visibility("default"))) int zplCreate(int, char**) {
  RecordTime();
  if (Fail() == "abort") CrashEngineAbort();
  return 0;
}

__attribute__((visibility("default"))) int zplRun() {
  const std::string fail = Fail();
  if (fail == "null-write") CrashEngineNullWrite();
  if (fail == "divide") return CrashEngineDivide(7);
  if (fail == "recursion") return CrashEngineRecurse(0);
  if (fail == "exception") CrashEngineThrow();
  if (fail == "thread" || fail == "thread-recursion") {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &ThreadBody, nullptr) == 0) pthread_join(thread, nullptr);
  }
  if (fail == "audio-thread" || fail == "audio-lock") {
    PlayIntoCallback();
    while (!s_inCallback.load()) usleep(1000);
    if (fail == "audio-lock") CrashEngineNullWrite();
    for (;;) pause();
  }
  if (fail == "alloc-on-signal-stack") {
    struct sigaction action {};
    action.sa_handler = &AllocatingHandler;
    action.sa_flags = SA_ONSTACK;
    sigaction(SIGUSR1, &action, nullptr);
    raise(SIGUSR1);
  }
  return 0;
}

__attribute__((visibility("default"))) int zplClose() {
  if (Fail() == "at-exit") std::atexit([] { CrashEngineNullWrite(); });
  return 0;
}

__attribute__((visibility("default"))) int zplSendIPC(const char*) {
  return 0;
}

}  // extern "C"
