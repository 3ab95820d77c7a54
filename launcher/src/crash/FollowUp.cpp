// At the next start: earlier reports are pruned to the newest ten and the
// player hears of the newest one once, on the main thread (a directory
// listing, a small file or two, a dialog started and not waited for; and the
// log line is written while the log is surely open).  Then every report gets
// its functions and lines on a thread of its own, so the game starts
// meanwhile.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crash/CrashReports.h"
#include "crash/CrashState.h"
#include "crash/ReportFile.h"
#include "crash/Symbolizer.h"
#include "launcher/HostServices.h"
#include "launcher/Log.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/files/RegularFile.h"

namespace {

constexpr size_t kKeptReports = 10;

std::thread s_thread;

struct Job {
  std::string folder;  // ends in "/"
  std::string prefix;  // "<stem> Crash "
  std::string gameName;
  bool noDialogs = false;
  timespec started{};  // reports written from then on are this run's own
};

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The earlier runs' reports, oldest first (the time in the name sorts them;
// the number a second report of the same second gets sorts after it).  A
// report this run's own crash handler is writing at this moment is not one
// of them.
std::vector<std::string> ListReports(const Job& job) {
  std::vector<std::string> names;
  DIR* dir = opendir(job.folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, job.prefix.size(), job.prefix) != 0 || !EndsWith(name, ".txt")) continue;
    struct stat st;
    if (stat((job.folder + name).c_str(), &st) == 0 && Before(st.st_mtim, job.started)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.size() - 4) < b.substr(0, b.size() - 4);
  });
  return names;
}

// A report is a few kilobytes; anything far larger is not one of ours, and
// is left as it is.  Read as a regular file only, so that something else
// named like a report (a FIFO) does not hold the start.
bool ReadText(const std::string& path, std::string* text) {
  return ReadRegularFile(path.c_str(), 4u << 20, text) == RegularFileRead::kRead;
}

// Whole or not at all: a new file renamed over the old one.
void WriteText(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  std::remove(temporary.c_str());
}

void TellPlayer(const Job& job, const std::string& path) {
  Logf("[crash] The game quit unexpectedly last time; its crash report: %s\n", path.c_str());
  const std::string text =
      job.gameName + " quit unexpectedly the last time it ran.\n\nA crash report was written to:\n" + path;
  // Shown while the game starts; nobody waits for it to be dismissed.
  if (!job.noDialogs && dialogs::ShowDesktopNotice(job.gameName.c_str(), text.c_str()) == 0) return;
  std::fprintf(stderr, "%s\n", text.c_str());
}

void Symbolise(CrashReport* report) {
  Symbolizer symbolizer;
  for (ReportFrame& frame : report->frames) {
    if (!frame.inModule || !frame.symbol.empty()) continue;
    std::string buildId;
    for (const ReportModule& module : report->modules) {
      if (module.path == frame.module) buildId = module.buildId;
    }
    frame.symbol = symbolizer.Describe(frame.module, buildId, frame.offset, frame.returnAddress);
  }
}

// Every report still without functions and lines gets them.
void SymboliseAll(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string text;
    if (!ReadText(path, &text)) continue;
    CrashReport report = ParseCrashReport(text);
    if (report.symbolised) continue;
    // Marked done first: should reading a module's file bring this process
    // down, the next start does not try again and crash again.
    report.symbolised = true;
    WriteText(path, FormatCrashReport(report));
    Symbolise(&report);
    WriteText(path, FormatCrashReport(report));
  }
}

}  // namespace

void StartCrashReportFollowUp() {
  if (s_thread.joinable()) return;
  const CrashSettings& settings = TheCrashSettings();
  if (!settings.ready.load(std::memory_order_acquire)) return;
  const std::string prefixPath = settings.reportPrefix;
  const size_t slash = prefixPath.rfind('/');
  Job job;
  job.folder = slash == std::string::npos ? std::string() : prefixPath.substr(0, slash + 1);
  job.prefix = slash == std::string::npos ? prefixPath : prefixPath.substr(slash + 1);
  if (job.folder.empty()) job.folder = "./";
  job.gameName = g_AppNameLong;
  job.noDialogs = g_bNoNativeGui != 0;
  // The clock file times are taken from, which runs up to a tick behind the
  // precise one.
  clock_gettime(CLOCK_REALTIME_COARSE, &job.started);

  std::vector<std::string> names = ListReports(job);
  while (names.size() > kKeptReports) {
    unlink((job.folder + names.front()).c_str());
    names.erase(names.begin());
  }
  std::vector<std::string> unsymbolised;
  bool toldOne = false;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    const std::string path = job.folder + *name;
    std::string text;
    if (!ReadText(path, &text)) continue;
    CrashReport report = ParseCrashReport(text);
    if (!report.symbolised) unsymbolised.push_back(path);
    if (report.told) continue;
    // Only the newest is worth a word; the others were missed while the
    // game could not start, and are in the same folder.
    if (!toldOne) TellPlayer(job, path);
    toldOne = true;
    report.told = true;
    WriteText(path, FormatCrashReport(report));
  }
  if (!unsymbolised.empty()) s_thread = std::thread(SymboliseAll, std::move(unsymbolised));
}

void FinishCrashReportFollowUp() {
  if (s_thread.joinable()) s_thread.join();
}
