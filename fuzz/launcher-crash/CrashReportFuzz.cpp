// The next start's reading of a crash report file, which may be cut short,
// edited or anything else by then: nothing may overrun, and what it writes
// back must read the same again (frames, their symbols, the marks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crash/ReportFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CrashReport report = ParseCrashReport(text);
  for (ReportFrame& frame : report.frames) frame.symbol = "in f at x.cpp:1";
  report.told = !report.told;
  const std::string written = FormatCrashReport(report);
  const CrashReport again = ParseCrashReport(written);
  if (again.frames.size() != report.frames.size() || again.modules.size() != report.modules.size() ||
      again.told != report.told || again.symbolised != report.symbolised)
    std::abort();
  for (size_t k = 0; k < again.frames.size(); ++k) {
    if (again.frames[k].offset != report.frames[k].offset || again.frames[k].module != report.frames[k].module ||
        again.frames[k].symbol != report.frames[k].symbol)
      std::abort();
  }
  if (FormatCrashReport(again) != written) std::abort();
  return 0;
}
