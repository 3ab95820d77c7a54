#pragma once

#include <string>
#include <vector>

// Where the running copy of a game listens for the copies started after it:
// one socket per user and game.

// The socket's file name for a game's long name: a readable part of the name
// and a hash of all of it and of the home folder, so that any name gives a
// short, plain file name, two games never share one, and copies that keep
// their running-copy records apart (another home folder) keep apart here too.
// Each form of the transport has a socket of its own (see LaunchFrame.h): a
// later copy tries the newest form first and falls back to the first, which
// every running copy listens on.
std::string RendezvousName(const char* longName, int form = 1);

// The folders to look in, best first: $XDG_RUNTIME_DIR when it is set, then
// "qmworks-<uid>" in $TMPDIR (or /tmp), made on demand.  The first one that
// opens as a folder only this user can enter is used for listening; a sender
// tries each in turn, so copies that disagree on the variables still meet.
struct RendezvousFolder {
  std::string path;
  bool create;
};
std::vector<RendezvousFolder> RendezvousFolders();
