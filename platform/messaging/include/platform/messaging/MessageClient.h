#pragma once

#include <string>
#include <vector>

struct SendResult {
  bool reached = false;  // a listener of this user took the connection
  // One answer per message, in order (MessageServer::kTaken or kRefused);
  // shorter than the messages when the listener did not answer in time.
  std::string answers;
};

// Sends the messages, each followed by a zero byte, over one connection to
// the socket name inside the open folder, and waits for their answers.  The
// whole exchange ends timeoutMs after the call at the latest.  A listener
// running as another user is not sent anything.
SendResult SendMessages(int folderFd, const std::string& name, const std::vector<std::string>& messages,
                        int timeoutMs);
