#pragma once

#include <string>

namespace appshell {

// The main bundle is the folder two levels above the executable
// (Name.app/Contents/MacOS/Name); its Contents/Info.plist is the info
// dictionary.  Returns the string value of key, or an empty string when
// there is no dictionary, no such key, or the value is not a string.
std::string MainBundleInfoString(const char* key);

// The same from a given Info.plist file (XML or binary property list).
std::string InfoStringFromFile(const std::string& plistPath, const char* key);
std::string InfoStringFromBytes(const char* data, size_t size, const char* key);

// The process's own name, as the process table shows it.
std::string ProcessName();

}  // namespace appshell
