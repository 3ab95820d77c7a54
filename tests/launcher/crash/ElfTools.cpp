/*
 * Runs a tool as a child process and returns its merged output, and reads a file's build-id from
 * eu-readelf's note listing.
 */
#include "ElfTools.h"

#include <regex>

#include "support/ChildRun.h"

namespace crashtest {

std::string Output(const std::vector<std::string>& argv) {
  testsupport::ChildOptions options;
  options.program = argv[0];
  options.argv = argv;
  options.streams = testsupport::ChildOptions::Streams::kMerged;
  return testsupport::RunChild(options).out;
}

std::string BuildId(const std::string& file) {
  const std::string notes = Output({"eu-readelf", "-n", file});
  std::smatch match;
  // No match, including when the tool fails or prints nothing, yields "".
  return std::regex_search(notes, match, std::regex("Build ID: ([0-9a-f]+)")) ? match[1].str() : "";
}

}  // namespace crashtest
