#pragma once

// Crash reports: what the launcher does when the process dies of a fault, an
// abort or an exception nobody caught, and what it does about earlier reports
// at the next start.  Called from the run sequence, main thread only.

// Installs the signal and terminate handlers and this thread's alternate
// signal stack, unless the environment says GAMESHELL_CRASH_HANDLER=off or a
// sanitizer owns the fatal signals (then only the terminate handler).  Safe to
// call more than once.
void InstallCrashHandlers(const char* programPath);

// Once the data folder (g_UserPath) and g_AppFilename are known: where the next report
// goes (beside the log, named after it) and which log gets the line that
// points at it.
void PrepareCrashReports();

// Earlier reports of this game: only the newest ten are kept, the player is
// told of the newest one not yet told (a note on the desktop nobody waits
// for, else standard error), and the reports get their functions and lines
// on a thread of their own.
void StartCrashReportFollowUp();
// Waits for that thread (never for the note).
void FinishCrashReportFollowUp();
