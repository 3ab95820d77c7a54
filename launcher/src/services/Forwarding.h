#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "services/LaunchFrame.h"

// Command forwarding between copies of one game.  The running copy listens on
// a socket of its own (see Rendezvous.h) and keeps what it receives until the
// main thread hands it to the engine; a copy that finds it running sends its
// messages there and ends.

// The running copy's side.  Called while the running-copy record is locked,
// by the copy that records itself, so that the copy found in the record is
// the one that listens.  Does nothing when already listening.
void ListenForOtherCopies();
// Stops listening and removes the socket.  Messages already taken wait for
// DeliverForwardedMessages.
void StopListeningForOtherCopies();

// A later copy's request to come forward, with the newest launch tokens.
struct ForwardedLaunch {
  bool asked = false;
  LaunchTokens tokens;
};

// Main thread only: hands every message taken so far, in the order received,
// to SendIPC, and logs what was refused.  Returns the number handed on.
// When `launch` is given, it says whether a later copy of this build or a
// newer one asked to come forward (with or without a message) and with which
// tokens.
int DeliverForwardedMessages(ForwardedLaunch* launch = nullptr);
// Main thread only: logs the messages that no engine will take any more and
// forgets them.
void DropForwardedMessages();

// A message form the engine takes: "OpenFile|..." or "CommandLine|...".
bool IsForwardableMessage(const char* text, size_t length);

// The longest message text sent or taken (the host's message buffers hold
// 4096 bytes with the terminator).
constexpr size_t kMaxForwardedMessage = 4095;

// The second copy's side: sends the messages, with this launch's tokens, to
// the running copy and waits about a second for its answer.  A running copy
// of an older build gets the bare messages (none at all when there are none).
// What went wrong is said on standard error; nothing here ends the process.
void ForwardToRunningCopy(const std::vector<std::string>& messages, const LaunchTokens& tokens = {});

// The tokens the desktop started this process with, taken from the
// environment once (and removed from it, so that the programs the game
// starts do not claim this launch as theirs).
const LaunchTokens& OwnLaunchTokens();
