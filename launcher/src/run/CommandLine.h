#pragma once

#include <cstddef>
#include <string>

// The command-line rules of the run sequence, kept apart from it so that they
// can be tested and fuzzed on their own.  Every text is cut at `size` bytes
// (terminator included); nothing is written past it.

// A launch from the desktop: argv[1] begins with "-psn".
bool IsFinderLaunch(int argc, char** argv);

// "-MakeGob" or "-MakePatchGob" (exact) among argv[1..].
bool WantsNoNativeGui(int argc, char** argv);

// "-Uninstall" (exact) among argv[1..].
bool WantsUninstall(int argc, char** argv);

// The saved command line: "\"argv[0]\" " and every kept argument followed by
// one space.  Left out, ignoring case: -install, -installcd, -safemode, and
// -InstallDeck, -InstallEnvironment, -InstallTutorial together with the
// argument after them.
void SaveCommandLine(int argc, char** argv, char* out, size_t size);

// The message for a running copy: "CommandLine|" and every argument, argv[0]
// included, each followed by "|".  Whole, and cut into out.
std::string CommandLineMessage(int argc, char** argv);
void ComposeCommandLineMessage(int argc, char** argv, char* out, size_t size);

// Appends text to the terminated string in out, cutting at size.
void AppendCut(char* out, size_t size, const char* text);
