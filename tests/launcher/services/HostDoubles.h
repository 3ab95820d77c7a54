#pragma once

#include <string>
#include <vector>

// What the services said to the log and the user while under test.
struct HostRecord {
  std::vector<std::string> logLines;
  std::vector<std::string> alerts;
  std::vector<std::string> questions;
  std::vector<std::string> addresses;
  int answer = 0;  // AskYesNof's reply
};

HostRecord& Host();
