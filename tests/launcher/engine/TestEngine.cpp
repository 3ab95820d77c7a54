// The project's own engine library for end-to-end tests of the launcher.  It
// is built the way any engine must be (see launcher/HostServices.h): PIC,
// -Wl,-Bsymbolic, host names left undefined, file name "corvanec.dylib".
//
// It records every entry-point call, one line each, with what it sees of the
// host globals through the binding, and behaves as the environment says:
//
//   TESTENGINE_RECORD   file the records are appended to (no records if unset)
//   TESTENGINE_SHORT    short name zplGetAppName gives   (default "Test")
//   TESTENGINE_LONG     long name                          (default "Test Game")
//   TESTENGINE_ID       identifier                         (default "testgame")
//   TESTENGINE_BUILD    build number                       (default 42)
//   TESTENGINE_LONG_UNTERMINATED=1  fill all 256 bytes of the long name with
//                       'L' and no terminator
//   TESTENGINE_CREATE   zplCreate's results, one per pass, comma-separated;
//                       the last one repeats                (default "0")
//   TESTENGINE_CLOSE    zplClose's results, the same way    (default "0")
//   TESTENGINE_RUN      what zplRun does:
//                         "return"        return at once (default)
//                         "wait-quit"     wait for an SDL quit event
//                         "wait-file:P"   wait until file P exists, never
//                                         looking at SDL's events
//                         "pump-file:P"   SDL_PumpEvents until file P exists
//                         "wait-event"    SDL_WaitEvent until a quit event
//                       waits give up after TESTENGINE_WAIT_MS (default 20000)
//                       and record "timeout"
//   TESTENGINE_READY    file created when zplRun starts (for tests that act
//                       on a running game)
//   TESTENGINE_CHILD_FDS  file into which a program started when zplRun starts
//                       lists the descriptors it inherited (ls -l /proc/self/fd)
//   TESTENGINE_CREATE_HOLD  file P: zplCreate creates P.held, then waits until
//                       P exists (a game that takes its time to start)
//   TESTENGINE_DIALOGS  dialogs zplRun shows first, in turn, comma-separated:
//                       "alert" (Alertf), "ask" (AskYesNof) or "url"
//                       (LaunchWebBrowserf of http://example.invalid/N)
//   TESTENGINE_ABORT    entry point that calls abort(), e.g. "zplCreate"
//   TESTENGINE_LOGF     text zplCreate writes with the host's Logf as
//                       "[engine] <text>\n"
//   TESTENGINE_NONATIVEGUI=1  zplGetAppName sets g_bNoNativeGui
//   TESTENGINE_RECORD_EXIT=1  at process exit, record what the launcher left in
//                       g_AppCommandLine (a copy that finds another running
//                       ends before zplCreate, so only this shows its message)
//   TESTENGINE_VIDEO=1  zplCreate opens a small window (SDL_SetVideoMode), as
//                       a game does
//
// Record lines (fields separated by a tab):
//   zplGetAppName  pass  cwd  exe  file  app  dll  user  build-before
//   zplCreate      pass  argc  argv joined by '|'  user  cmdline  sdl-video  delayed
//   video          pass  SDL's video driver name  "window" or SDL's error
//   zplSendIPC     pass  message  thread ("main" or "other")  when ("run" inside
//                  zplRun, else "outside")  CLOCK_MONOTONIC in nanoseconds
//   zplRun         pass
//   dialog         pass  kind  answer ("-" for an alert)
//   zplRun-end     pass  how ("return", "quit", "file", "timeout")
//   zplClose       pass  result
//   exit           pass  command line
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#define LAUNCHER_ENGINE_BUILD
#include "launcher/HostServices.h"

namespace {

int s_pass = -1;  // advanced by zplGetAppName, which opens every pass
bool s_inRun = false;

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

void Record(const char* format, ...) {
  const char* path = std::getenv("TESTENGINE_RECORD");
  if (path == nullptr) return;
  FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

void MaybeAbort(const char* entry) {
  if (Env("TESTENGINE_ABORT", "") == entry) std::abort();
}

// The pass-th comma-separated integer of the variable; the last repeats.
int PerPass(const char* name, int pass) {
  const std::string list = Env(name, "0");
  size_t start = 0;
  int value = 0;
  for (int k = 0;; ++k) {
    const size_t comma = list.find(',', start);
    value = std::atoi(list.substr(start, comma - start).c_str());
    if (k == pass || comma == std::string::npos) return value;
    start = comma + 1;
  }
}

void CopyName(char* out, const std::string& value) {
  std::snprintf(out, 256, "%s", value.c_str());
}

std::string CurrentDir() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "?";
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void ShowDialogs() {
  const std::string list = Env("TESTENGINE_DIALOGS", "");
  size_t start = 0;
  for (int k = 1; start < list.size(); ++k) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string kind = list.substr(start, comma - start);
    start = comma + 1;
    if (kind == "alert") {
      Alertf("Alert %d from the test engine", k);
      Record("dialog\t%d\talert\t-", s_pass);
    } else if (kind == "ask") {
      const int answer = AskYesNof("Question %d from the test engine?", k);
      Record("dialog\t%d\task\t%d", s_pass, answer);
    } else if (kind == "url") {
      LaunchWebBrowserf("http://example.invalid/%d", k);
      Record("dialog\t%d\turl\t-", s_pass);
    }
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int zplGetAppName(char* shortName, char* longName, char* appId,
                                                         int* build) {
  ++s_pass;
  MaybeAbort("zplGetAppName");
  Record("zplGetAppName\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%d", s_pass, CurrentDir().c_str(), g_AppExePath,
         g_AppFilename, g_AppPath, g_DllName, g_UserPath, *build);
  CopyName(shortName, Env("TESTENGINE_SHORT", "Test"));
  if (Env("TESTENGINE_LONG_UNTERMINATED", "") == "1") {
    std::memset(longName, 'L', 256);
  } else {
    CopyName(longName, Env("TESTENGINE_LONG", "Test Game"));
  }
  CopyName(appId, Env("TESTENGINE_ID", "testgame"));
  *build = std::atoi(Env("TESTENGINE_BUILD", "42").c_str());
  if (Env("TESTENGINE_NONATIVEGUI", "") == "1") g_bNoNativeGui = 1;
  return 0;
}

__attribute__((visibility("default"))) int zplCreate(int argc, char** argv) {
  MaybeAbort("zplCreate");
  std::string joined;
  for (int k = 0; k < argc; ++k) {
    if (k > 0) joined += '|';
    joined += argv[k];
  }
  Record("zplCreate\t%d\t%d\t%s\t%s\t%s\t%d\t%s", s_pass, argc, joined.c_str(), g_UserPath, g_AppCommandLine,
         SDL_WasInit(SDL_INIT_VIDEO) != 0 ? 1 : 0, g_sDelayedIPC);
  if (Env("TESTENGINE_VIDEO", "") == "1") {
    char driver[64] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    const bool window = SDL_SetVideoMode(64, 48, 0, SDL_SWSURFACE) != nullptr;
    Record("video\t%d\t%s\t%s", s_pass, driver, window ? "window" : SDL_GetError());
  }
  const std::string hold = Env("TESTENGINE_CREATE_HOLD", "");
  if (!hold.empty()) {
    if (FILE* f = std::fopen((hold + ".held").c_str(), "w")) std::fclose(f);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FileExists(hold) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string text = Env("TESTENGINE_LOGF", "");
  if (!text.empty()) Logf("[engine] %s\n", text.c_str());
  return PerPass("TESTENGINE_CREATE", s_pass);
}

#ifndef TESTENGINE_WITHOUT_SENDIPC
__attribute__((visibility("default"))) int zplSendIPC(const char* message) {
  MaybeAbort("zplSendIPC");
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  Record("zplSendIPC\t%d\t%s\t%s\t%s\t%lld", s_pass, message, gettid() == getpid() ? "main" : "other",
         s_inRun ? "run" : "outside", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  return 0;
}
#endif

__attribute__((visibility("default"))) int zplRun() {
  MaybeAbort("zplRun");
  Record("zplRun\t%d", s_pass);
  const std::string childFds = Env("TESTENGINE_CHILD_FDS", "");
  if (!childFds.empty()) {
    const std::string command = "ls -l /proc/self/fd/ > '" + childFds + "'";
    if (std::system(command.c_str()) != 0) Record("child-fds-failed");
  }
  const std::string ready = Env("TESTENGINE_READY", "");
  if (!ready.empty()) {
    if (FILE* f = std::fopen(ready.c_str(), "w")) std::fclose(f);
  }
  ShowDialogs();
  const std::string mode = Env("TESTENGINE_RUN", "return");
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::atoi(Env("TESTENGINE_WAIT_MS", "20000").c_str()));
  const char* how = "return";
  s_inRun = true;
  if (mode == "wait-quit") {
    how = "timeout";
    while (std::chrono::steady_clock::now() < deadline) {
      SDL_Event event;
      if (SDL_PollEvent(&event) && event.type == SDL_QUIT) {
        how = "quit";
        break;
      }
      SDL_Delay(5);
    }
  } else if (mode == "wait-event") {
    SDL_Event event;
    how = "error";
    while (SDL_WaitEvent(&event) == 1) {
      if (event.type == SDL_QUIT) {
        how = "quit";
        break;
      }
    }
  } else if (mode.rfind("pump-file:", 0) == 0) {
    const std::string path = mode.substr(10);
    how = "timeout";
    while (std::chrono::steady_clock::now() < deadline) {
      SDL_PumpEvents();
      if (FileExists(path)) {
        how = "file";
        break;
      }
      SDL_Delay(5);
    }
  } else if (mode.rfind("wait-file:", 0) == 0) {
    const std::string path = mode.substr(10);
    how = "timeout";
    while (std::chrono::steady_clock::now() < deadline) {
      if (FileExists(path)) {
        how = "file";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  s_inRun = false;
  Record("zplRun-end\t%d\t%s", s_pass, how);
  return 0;
}

__attribute__((visibility("default"))) int zplClose() {
  MaybeAbort("zplClose");
  const int result = PerPass("TESTENGINE_CLOSE", s_pass);
  Record("zplClose\t%d\t%d", s_pass, result);
  return result;
}

}  // extern "C"

// Runs when the process exits (the library is never unloaded before that).
__attribute__((destructor)) static void RecordAtExit() {
  if (Env("TESTENGINE_RECORD_EXIT", "") == "1") Record("exit\t%d\t%s", s_pass, g_AppCommandLine);
}
