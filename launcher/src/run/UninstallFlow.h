#pragma once

#include <cstddef>

// The "-Uninstall" flow of a pass: confirm, close the log, forget the engine,
// carry out the uninstall list, offer the exit poll.  Always returns 0.
int RunUninstallFlow();

// The exit-poll address for a game identifier and build, the identifier
// percent-encoded so that it stays one query value.
void MakeExitPollAddress(const char* appId, int build, char* out, size_t size);
