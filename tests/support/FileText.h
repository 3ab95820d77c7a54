#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Everything in the file at `path`, byte for byte; empty when it cannot be
// read, so a check on a missing log fails on its content.
std::string ReadFile(const std::string& path);
// The same as bytes, for tests that compare them with built images.
std::vector<unsigned char> ReadFileBytes(const std::string& path);

// Makes or empties the file at `path` and writes `bytes` into it; false when
// any of that failed.
bool WriteFile(const std::string& path, const std::string& bytes);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace testsupport
