#pragma once

#include <cstddef>
#include <string>

// What a later copy hands the running one in the second form of the
// forwarding transport: the desktop's launch tokens beside at most one
// message.  The first form carries bare messages and stays for running copies
// of older builds.
//
// A frame is header lines "NAME=value\n", an empty line, then the message
// ("OpenFile|...", "CommandLine|..." or nothing, when the launch only asks
// the game to come forward).  Values are printable ASCII without blanks, as
// the desktops make them; a line of another name is skipped, so that a later
// build may add one.

struct LaunchTokens {
  std::string activationToken;  // XDG_ACTIVATION_TOKEN (xdg-activation-v1)
  std::string startupId;        // DESKTOP_STARTUP_ID (X11 startup notification)
  bool empty() const { return activationToken.empty() && startupId.empty(); }
};

struct LaunchFrame {
  LaunchTokens tokens;
  std::string message;
};

constexpr size_t kMaxLaunchToken = 512;

// A token as the desktop gave it, or empty when it is not one a frame can
// carry (too long, blanks or control bytes): the launch is then handed over
// without it.
std::string UsableLaunchToken(const char* value);

std::string EncodeLaunchFrame(const LaunchFrame& frame);
// Null for a frame taken; otherwise why it is refused ("not a launch frame",
// or for its message "too long" or "no known prefix", as the first form says
// of a bare message), with *frame unspecified.
const char* DecodeLaunchFrame(const char* text, size_t length, LaunchFrame* frame);

// The X server time of a startup id ("..._TIME<decimal>"), 0 when it names
// none or one that does not fit 32 bits.
unsigned long StartupIdTime(const std::string& startupId);

// The longest frame: both tokens with their names, and the longest message.
constexpr size_t kMaxLaunchFrame = 4095 + 2 * (kMaxLaunchToken + 32) + 1;
