#pragma once

#include <cstddef>
#include <string>

namespace appshell {

// The layer's string: 16-bit code units, like the strings the application
// object hands to its delegate.
using UString = std::u16string;

// A run of code units inside a UString.
struct Range {
  size_t location;
  size_t length;
};

// Conversions to and from the platform's byte strings (UTF-8).  Malformed
// input becomes U+FFFD; nothing is dropped silently.
UString UStringFromUtf8(const std::string& bytes);
std::string Utf8FromUString(const UString& text);

}  // namespace appshell
