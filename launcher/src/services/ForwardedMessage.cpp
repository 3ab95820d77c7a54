/*
 * Accepts a message only when it fits kMaxForwardedMessage, contains no NUL byte and starts with
 * "OpenFile|" or "CommandLine|"; the bare prefix passes.
 */
#include <cstring>

#include "services/Forwarding.h"

bool IsForwardableMessage(const char* text, size_t length) {
  static const char* const kPrefixes[] = {"OpenFile|", "CommandLine|"};
  if (text == nullptr || length > kMaxForwardedMessage || std::memchr(text, '\0', length) != nullptr)
    return false;
  for (const char* prefix : kPrefixes) {
    const size_t n = std::strlen(prefix);
    if (length >= n && std::memcmp(text, prefix, n) == 0) return true;
  }
  return false;
}
