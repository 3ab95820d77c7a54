#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "sonomix/cvLog.h"

namespace {

// The mixing thread logs too, so the stream pointer itself is atomic; the
// stream's own lock keeps each vfprintf in one piece.
std::atomic<FILE*> cvLogFile{nullptr};

void WriteTimeLine(FILE* f, const char* format) {
  char line[256];
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  size_t n = strftime(line, sizeof line, format, &local);
  fwrite(line, 1, n, f);
}

}  // namespace

int cvOpenLog(const char* path) {
  if (cvLogFile.load() != nullptr) return 1;
  if (path == nullptr) return 0;
  FILE* f = fopen(path, "wc");
  if (f == nullptr) return 0;
  fprintf(f, "%s\n", path);
  WriteTimeLine(f, "log opened %A %B %d, %Y, %I:%M:%S %p\n\n\n");
  cvLogFile.store(f);
  return 1;
}

int cvLogf(const char* format, ...) {
  FILE* f = cvLogFile.load();
  if (f == nullptr) return -1;
  va_list args;
  va_start(args, format);
  int n = vfprintf(f, format, args);
  va_end(args);
  return n;
}

int cvFlushLog() {
  FILE* f = cvLogFile.load();
  return f != nullptr ? fflush(f) : 0;
}

void cvCloseLog() {
  FILE* f = cvLogFile.exchange(nullptr);
  if (f == nullptr) return;
  WriteTimeLine(f, "\n\nlog CLOSED %A %B %d, %Y, %I:%M:%S %p\n");
  fclose(f);
}
