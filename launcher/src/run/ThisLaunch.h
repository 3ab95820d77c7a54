#pragma once

#include <string>
#include <vector>

// What this launch brought.  The bootstrap writes it before the run sequence
// starts; the run sequence reads it, to say what a copy that finds the game
// running forwards.

// The process's arguments as main() received them, adjusted for a launch from
// the desktop (only argv[0] is kept then).  Written once by main().
extern int gArgc;
extern char** gArgv;
extern unsigned char gFinderLaunch;

// The "OpenFile|" messages of the documents this launch opened before
// launching finished, in order.  A launch from the desktop that finds the game
// running forwards exactly these, as opening a document with a running game
// does on the Mac.
const std::vector<std::string>& DocumentsOfThisLaunch();
void AddDocumentOfThisLaunch(const char* message);
