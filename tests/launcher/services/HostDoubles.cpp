// The log and dialogs of the launcher, replaced by recorders.
#include "HostDoubles.h"

#include <cstdarg>
#include <cstdio>

#include "launcher/HostServices.h"

namespace {

// Formats into a fixed 4096-byte buffer; vsnprintf cuts longer text to 4095 characters plus the
// terminator.
std::string Format(const char* format, va_list args) {
  char text[4096];
  vsnprintf(text, sizeof text, format, args);
  return text;
}

}  // namespace

// A function-local static gives one record, made on first use and shared by every double and test
// in the process.
HostRecord& Host() {
  static HostRecord record;
  return record;
}

// Returns the recorded line's length as the character count a log call reports.
int vLogf(const char* format, va_list args) {
  Host().logLines.push_back(Format(format, args));
  return static_cast<int>(Host().logLines.back().size());
}

int Logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vLogf(format, args);
  va_end(args);
  return n;
}

void Alertf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Host().alerts.push_back(Format(format, args));
  va_end(args);
}

// Records the question and replies with whatever the test put in answer, which is 0 unless set.
int AskYesNof(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Host().questions.push_back(Format(format, args));
  va_end(args);
  return Host().answer;
}

// Records the address instead of opening anything.
void LaunchWebBrowserf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Host().addresses.push_back(Format(format, args));
  va_end(args);
}
