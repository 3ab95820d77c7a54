#pragma once

#include <string>
#include <vector>

namespace crashtest {

// What a program printed, both streams together.
std::string Output(const std::vector<std::string>& argv);

// A file's GNU build-id in hex, as eu-readelf reads it, or "".
std::string BuildId(const std::string& file);

}  // namespace crashtest
