#include "crash/CrashReports.h"
#include "launcher/HostServices.h"
#include "services/Forwarding.h"

namespace {
// A restart request on the tenth pass is logged but not carried out.
constexpr int kMaxPasses = 10;
}  // namespace

extern "C" int SDL_main(int argc, char** argv) {
  for (int runIndex = 0; runIndex < kMaxPasses; ++runIndex) {
    if (Run(argc, argv, runIndex) == 0) break;
  }
  // A pass that ended early (uninstall, SDL failure) may still listen.
  StopListeningForOtherCopies();
  FinishCrashReportFollowUp();
  return 0;
}
