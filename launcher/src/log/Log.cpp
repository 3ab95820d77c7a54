// The launcher's log.  One stream per process; every line is flushed at once
// so that a crash of the engine loses nothing already logged.  A mutex keeps
// lines whole when the engine logs from more than one thread.
#include "launcher/Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "launcher/HostServices.h"
#include "log/LogFileName.h"

namespace {

FILE* Logf_fp = nullptr;
std::recursive_mutex s_logMutex;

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
  Logf_fp = fopen(name, runIndex == 0 ? "wce" : "ace");
  if (Logf_fp == nullptr) return;
  if (runIndex != 0) fputs("\n\n\n\n", Logf_fp);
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
