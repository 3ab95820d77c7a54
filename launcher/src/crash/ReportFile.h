#pragma once

// Reading a crash report back at the next start (the file is outside input:
// it may be cut short by a dying process, edited, or not a report at all),
// and the lines that start adds to it.
#include <cstdint>
#include <string>
#include <vector>

struct ReportFrame {
  size_t line;  // index into lines
  bool inModule = false;
  uint64_t offset = 0;  // from the module's load address
  std::string module;   // its path
  bool returnAddress = false;
  std::string symbol;  // function and line, empty while not known
};

struct ReportModule {
  std::string path;
  std::string buildId;  // lower-case hex, empty when the module had none
};

struct CrashReport {
  std::vector<std::string> lines;  // without the lines a later start added
  std::vector<ReportFrame> frames;
  std::vector<ReportModule> modules;
  bool told = false;        // the player was told of it
  bool symbolised = false;  // symbol lines were added
};

// Never fails: what is not understood is kept as plain lines.
CrashReport ParseCrashReport(const std::string& text);

// The report with each frame's symbol under its line and the marks of what
// was done at the next start.
std::string FormatCrashReport(const CrashReport& report);

extern const char kToldMark[];
extern const char kSymbolisedMark[];
