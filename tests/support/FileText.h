#pragma once

#include <string>

namespace testsupport {

// Everything in the file at `path`, byte for byte; empty when it cannot be
// read, so a check on a missing log fails on its content.
std::string ReadFile(const std::string& path);

}  // namespace testsupport
