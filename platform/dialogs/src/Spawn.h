#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dialogs {

// The first executable named `program` in the directories of $PATH, or empty.
std::string FindOnPath(const char* program);

// Starts `path` with `args` (args[0] included), standard input and output on
// /dev/null, standard error too when quiet, and the signal mask cleared (the
// launcher keeps termination signals blocked in all its threads).  A detached
// child gets a session of its own, so that it outlives the launcher's
// terminal session.  Returns the child's process id, or -1.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args, bool quiet, bool detached = false);

// Waits for the child; its exit status, or -1 when it did not exit normally.
int WaitForExit(pid_t pid);

}  // namespace dialogs
