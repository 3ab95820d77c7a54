/*
 * Builds and reads second-form launch frames. EncodeLaunchFrame writes each non-empty token as a
 * header, then a blank line, then the message. DecodeLaunchFrame reads headers up to the blank
 * line, keeps the two known names, skips other well-formed ones, and checks the message as the
 * first form does. UsableLaunchToken applies the same byte rule as the decoder, so a token that
 * passes it always decodes. StartupIdTime reads the time from the end of a startup id.
 */
#include "services/LaunchFrame.h"

#include <cstring>

#include "services/Forwarding.h"

namespace {

const char kActivationName[] = "XDG_ACTIVATION_TOKEN";
const char kStartupName[] = "DESKTOP_STARTUP_ID";

bool IsTokenText(const char* text, size_t length) {
  if (length == 0 || length > kMaxLaunchToken) return false;
  for (size_t k = 0; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // Only bytes 0x21 to 0x7E pass, so no newline, blank or NUL gets in. The first "=" ends a
    // name, so a value may itself contain "=".
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

void AppendHeader(std::string* out, const char* name, const std::string& value) {
  // An empty token writes no line, since the decoder refuses an empty value.
  if (value.empty()) return;
  *out += name;
  *out += '=';
  *out += value;
  *out += '\n';
}

}  // namespace

std::string UsableLaunchToken(const char* value) {
  if (value == nullptr) return std::string();
  // strnlen stops at 513 bytes, so a longer value is measured as 513 and refused without reading
  // on.
  const size_t length = strnlen(value, kMaxLaunchToken + 1);
  return IsTokenText(value, length) ? std::string(value, length) : std::string();
}

std::string EncodeLaunchFrame(const LaunchFrame& frame) {
  std::string out;
  AppendHeader(&out, kActivationName, frame.tokens.activationToken);
  AppendHeader(&out, kStartupName, frame.tokens.startupId);
  // With no tokens and the message "OpenFile|a", the frame is "\nOpenFile|a".
  out += '\n';
  out += frame.message;
  return out;
}

const char* DecodeLaunchFrame(const char* text, size_t length, LaunchFrame* frame) {
  static const char kMalformed[] = "not a launch frame";
  if (text == nullptr) return kMalformed;
  if (length > kMaxLaunchFrame) return "too long";
  *frame = LaunchFrame();
  size_t at = 0;
  for (;;) {
    const void* found = std::memchr(text + at, '\n', length - at);
    if (found == nullptr) return kMalformed;  // the headers never ended
    const size_t end = static_cast<size_t>(static_cast<const char*>(found) - text);
    // An empty line ends the headers; the rest of the text is the message.
    if (end == at) {
      at = end + 1;
      break;
    }
    const void* equals = std::memchr(text + at, '=', end - at);
    if (equals == nullptr) return kMalformed;
    const size_t nameEnd = static_cast<size_t>(static_cast<const char*>(equals) - text);
    const std::string name(text + at, nameEnd - at);
    const char* value = text + nameEnd + 1;
    const size_t valueLength = end - nameEnd - 1;
    if (!IsTokenText(name.data(), name.size()) || !IsTokenText(value, valueLength)) return kMalformed;
    if (name == kActivationName) {
      frame->tokens.activationToken.assign(value, valueLength);
    } else if (name == kStartupName) {
      frame->tokens.startupId.assign(value, valueLength);
    }
    at = end + 1;
  }
  const size_t messageLength = length - at;
  if (messageLength > kMaxForwardedMessage) return "too long";
  frame->message.assign(text + at, messageLength);
  // An empty message passes: the launch only asks to come forward.
  if (messageLength > 0 && !IsForwardableMessage(frame->message.data(), messageLength))
    return "no known prefix";
  return nullptr;
}

unsigned long StartupIdTime(const std::string& startupId) {
  // For "x_TIME1234" this gives 1234; "x_TIME" or "x_TIME12a" gives 0.
  const size_t at = startupId.rfind("_TIME");
  if (at == std::string::npos) return 0;
  unsigned long long time = 0;
  size_t k = at + 5;
  if (k == startupId.size()) return 0;
  for (; k < startupId.size(); ++k) {
    const char c = startupId[k];
    if (c < '0' || c > '9') return 0;
    time = time * 10 + static_cast<unsigned long long>(c - '0');
    // The check runs after each digit, so the value stays far below the 64-bit limit.
    if (time > 0xFFFFFFFFull) return 0;
  }
  return static_cast<unsigned long>(time);
}
