/*
 * Turns a crash report file back into its lines, frames and modules, and writes it out again with
 * symbol lines and marks added. ParseCrashReport walks the text line by line, switching section at
 * the "Frames ", "Modules " and "End of report" headings. Each kept line goes into lines, and
 * frames point back at their line by index. The two marks and the indented symbol lines are lifted
 * out, so lines stays what the handler wrote. FormatCrashReport replays lines in order, puts each
 * frame's symbol right under its line and writes the marks last, so parsing its output gives the
 * same lines again.
 */
#include "crash/ReportFile.h"

#include <cstdlib>
#include <cstring>

// Whole-line marks: matched exactly wherever they appear when parsing, and written last by
// FormatCrashReport, the symbolised mark before the told one.
const char kToldMark[] = "The player was told of this report at the next start.";
const char kSymbolisedMark[] = "Functions and lines were added at the next start.";

namespace {

// Four spaces set a symbol line apart from the frame line above it, which starts with '#'.
const char kSymbolPrefix[] = "    ";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// "0x" and hex digits at `at`; false when there are none or too many.
bool ReadHex(const std::string& text, size_t* at, uint64_t* value) {
  // Only lower-case digits are taken, as SafeText::Hex writes them; on success *at is left on the
  // first character after the digits.
  if (text.compare(*at, 2, "0x") != 0) return false;
  size_t k = *at + 2;
  uint64_t v = 0;
  int digits = 0;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      break;
    // A seventeenth digit would overflow 64 bits, so the number is refused instead.
    if (++digits > 16) return false;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  if (digits == 0) return false;
  *at = k;
  *value = v;
  return true;
}

bool IsHexText(const std::string& text) {
  // At most 128 characters: two per byte of the 64-byte build-id a ProcessMaps::Module holds,
  // lower-case as the handler prints each byte.
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "#N 0xADDRESS +0xOFFSET PATH" or "#N 0xADDRESS ?"
bool ParseFrame(const std::string& line, ReportFrame* frame) {
  if (line.size() < 2 || line[0] != '#') return false;
  size_t at = 1;
  size_t digits = 0;
  int number = 0;
  // At most four digits are read; a fifth leaves `at` on a digit rather than a space, so the line
  // is refused below.
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 4) {
    number = number * 10 + (line[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || at >= line.size() || line[at] != ' ') return false;
  ++at;
  uint64_t address = 0;
  if (!ReadHex(line, &at, &address)) return false;
  // Frame #0 is the instruction pointer itself and the later ones are return addresses, which
  // Symbolizer::Describe steps back by one byte.
  frame->returnAddress = number > 0;
  // An address outside every module ends in " ?" with nothing after it, and the frame stays out of
  // any module.
  if (line.compare(at, std::string::npos, " ?") == 0) return true;
  if (line.compare(at, 2, " +") != 0) return false;
  at += 2;
  if (!ReadHex(line, &at, &frame->offset)) return false;
  // For example, "#3 0x00007f0000001234 +0x1234 /usr/lib/libc.so.6" gives offset 0x1234 and that
  // module path; an empty path is refused.
  if (at + 1 >= line.size() || line[at] != ' ') return false;
  frame->module = line.substr(at + 1);
  frame->inModule = true;
  return true;
}

// "0xLOAD BUILDID PATH", BUILDID "-" for none.
bool ParseModule(const std::string& line, ReportModule* module) {
  size_t at = 0;
  uint64_t load = 0;
  if (!ReadHex(line, &at, &load) || at >= line.size() || line[at] != ' ') return false;
  const size_t idEnd = line.find(' ', at + 1);
  // The path after the build-id must not be empty; a build-id of "-" marks a module that had none
  // and is stored as an empty string.
  if (idEnd == std::string::npos || idEnd + 1 >= line.size()) return false;
  const std::string id = line.substr(at + 1, idEnd - at - 1);
  if (id != "-" && !IsHexText(id)) return false;
  module->buildId = id == "-" ? std::string() : id;
  module->path = line.substr(idEnd + 1);
  return true;
}

}  // namespace

CrashReport ParseCrashReport(const std::string& text) {
  CrashReport report;
  enum { kHead, kFrames, kModules, kTail } section = kHead;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Past the last newline, start becomes size + 1 and the loop ends, so a trailing newline adds
    // no empty line.
    start = end + 1;

    // Marks are never stored in lines, so reading and writing a report again does not repeat them.
    if (line == kToldMark) {
      report.told = true;
      continue;
    }
    if (line == kSymbolisedMark) {
      report.symbolised = true;
      continue;
    }
    if (section == kFrames && StartsWith(line, kSymbolPrefix)) {
      // Added by an earlier start, under the frame it names.
      if (!report.frames.empty() && report.frames.back().line + 1 == report.lines.size())
        report.frames.back().symbol = line.substr(sizeof kSymbolPrefix - 1);
      continue;
    }
    if (StartsWith(line, "Frames ")) {
      section = kFrames;
    } else if (StartsWith(line, "Modules ")) {
      section = kModules;
    } else if (line == "End of report") {
      section = kTail;
    } else if (section == kFrames) {
      ReportFrame frame;
      if (ParseFrame(line, &frame)) {
        frame.line = report.lines.size();
        report.frames.push_back(frame);
      }
    } else if (section == kModules) {
      ReportModule module;
      if (ParseModule(line, &module)) report.modules.push_back(module);
    }
    // Every line except marks and symbol lines is kept, headings and unparsed text included, so
    // rewriting loses nothing.
    report.lines.push_back(std::move(line));
  }
  return report;
}

std::string FormatCrashReport(const CrashReport& report) {
  std::string out;
  size_t frame = 0;
  for (size_t k = 0; k < report.lines.size(); ++k) {
    out += report.lines[k];
    out += '\n';
    // Frames were pushed in line order, so a single forward index over them meets each one at its
    // line.
    if (frame < report.frames.size() && report.frames[frame].line == k) {
      const std::string& symbol = report.frames[frame].symbol;
      if (!symbol.empty()) {
        out += kSymbolPrefix;
        out += symbol;
        out += '\n';
      }
      ++frame;
    }
  }
  if (report.symbolised) {
    out += kSymbolisedMark;
    out += '\n';
  }
  if (report.told) {
    out += kToldMark;
    out += '\n';
  }
  return out;
}
