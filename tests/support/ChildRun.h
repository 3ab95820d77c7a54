#pragma once

// Runs a program (or a function of this test program) as a child process the
// way the end-to-end tests need it: on a new pseudo-terminal as its
// controlling terminal, or in a session of its own with its output on pipes;
// with this process's environment or one built from nothing; with answers
// typed ahead or when their prompt shows; with a signal after a delay.  On
// timeout the child's whole process group is killed.  Everything the child
// needs is made before the fork, so that the child only makes system calls
// until it execs.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct TerminalAnswer {
  std::string prompt;  // text to wait for on the screen, after the last answer's prompt
  std::string answer;  // typed as is: end it with "\n"; "\x04" is end of input
};

struct ChildOptions {
  // The file to execute; a name without a slash is looked up on this
  // process's PATH.
  std::string program;
  std::vector<std::string> argv;  // argv[0] included; may be empty
  // This process's environment, or an empty one, with the names in `unset`
  // removed and `env` set on top.
  bool inheritEnvironment = true;
  std::vector<std::string> unset;
  std::map<std::string, std::string> env;
  std::string cwd;  // empty: this process's

  enum class Streams {
    kSeparate,  // standard output and error on pipes of their own (out, err)
    kMerged,    // both on one pipe (out)
    kTerminal,  // a new pseudo-terminal; out is everything shown on it
    kFiles,     // into the files outPath and errPath, read back into out and err
  };
  Streams streams = Streams::kSeparate;
  std::string outPath, errPath;         // kFiles: errPath empty puts both streams into outPath
  std::string typedAhead;               // written to the terminal at the start
  std::vector<TerminalAnswer> answers;  // typed when their prompt shows

  int signal = 0;  // sent once, `signalAfterMs` after the start
  int signalAfterMs = 0;
  int timeoutMs = 30000;

  int passFd = -1;  // when set, becomes the child's descriptor 3
  // The kernel sends the child SIGTERM when this process ends, so a server a
  // crashed or killed test started does not outlive it.
  bool endsWithTest = false;
};

struct ChildResult {
  int exitStatus = -1;  // when it exited (not when killed for the timeout)
  int signal = 0;       // when a signal ended it
  bool timedOut = false;
  std::string out;
  std::string err;
};

ChildResult RunChild(const ChildOptions& options);

// For a test that does other things while the child runs: starts it with its
// streams in files (Streams::kFiles; no pipe fills up meanwhile) and returns
// its process id, or -1.  WaitChild then waits for it as RunChild does, the
// timeout counted from the call.
int StartChild(const ChildOptions& options);
ChildResult WaitChild(int pid, const ChildOptions& options);

// The same for `body` run in a forked copy of this process, which exits with
// its result; program, argv, cwd, passFd and endsWithTest are not used, and the environment is
// changed in the child only by `unset` and `env` (inheritEnvironment is
// ignored).
ChildResult RunChild(const ChildOptions& options, const std::function<int()>& body);

}  // namespace testsupport
