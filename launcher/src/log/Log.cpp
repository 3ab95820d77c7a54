// The launcher's log.  One stream per process; every line is flushed at once
// so that a crash of the engine loses nothing already logged.  A mutex keeps
// lines whole when the engine logs from more than one thread.
#include "launcher/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "launcher/HostServices.h"
#include "log/LogFileName.h"

namespace {

FILE* Logf_fp = nullptr;
std::recursive_mutex s_logMutex;

// Opens the log for appending.  The first pass of a process starts the file
// afresh, but only while no other copy of the game holds it: a second copy
// that is about to find the first one running must not wipe that copy's log
// (its lines are appended instead).  The lock lives as long as the stream.
FILE* OpenLogFile(const char* name, int runIndex, bool* appended) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  const bool own = flock(fd, LOCK_EX | LOCK_NB) == 0;
  *appended = runIndex != 0 || !own;
  if (!*appended && ftruncate(fd, 0) != 0) *appended = true;
  FILE* fp = fdopen(fd, "a");
  if (fp == nullptr) close(fd);
  return fp;
}

void WriteTimeLine(const char* format) {
  char line[256];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  if (strftime(line, sizeof line, format, &local) == 0) line[0] = '\0';
  fputs(line, Logf_fp);
}

}  // namespace

void InitLog(int runIndex) {
  std::lock_guard<std::recursive_mutex> lock(s_logMutex);
  if (Logf_fp != nullptr) return;
  char name[256];
  MakeLogFileName(g_UserPath, g_AppFilename, name, sizeof name);
  bool appended = false;
  Logf_fp = OpenLogFile(name, runIndex, &appended);
  if (Logf_fp == nullptr) return;
  if (appended) fputs("\n\n\n\n", Logf_fp);
  WriteTimeLine("EXE LOG opened %A %B %d, %Y, %I:%M:%S %p\n\n");
  fflush(Logf_fp);
}

void CloseLog() {
  std::lock_guard<std::recursive_mutex> lock(s_logMutex);
  if (Logf_fp == nullptr) return;
  WriteTimeLine("EXE LOG closed %A %B %d, %Y, %I:%M:%S %p\n\n");
  fclose(Logf_fp);
  Logf_fp = nullptr;
}

int vLogf(const char* format, va_list args) {
  std::lock_guard<std::recursive_mutex> lock(s_logMutex);
  if (Logf_fp == nullptr) InitLog(0);
  if (Logf_fp == nullptr) return 0;
  const int written = vfprintf(Logf_fp, format, args);
  fflush(Logf_fp);
  return written < 0 ? 0 : written;
}

int Logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = vLogf(format, args);
  va_end(args);
  return written;
}

void Logf_flush() {
  std::lock_guard<std::recursive_mutex> lock(s_logMutex);
  if (Logf_fp != nullptr) fflush(Logf_fp);
}
