// Byte 0 picks the size of the pieces the stream arrives in, byte 1 the
// length limit (0: the real one); the rest is the stream.  What the reader
// hands on must be exactly the whole, short-enough, terminated messages of
// the stream, in order, and every other message must be refused once.  Each
// message is also read as a launch frame of the second form: one that is
// taken carries usable tokens and a message the engine takes (or none), and
// encodes back to a frame read the same way.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/messaging/FrameReader.h"
#include "services/Forwarding.h"
#include "services/LaunchFrame.h"

namespace {

struct Collect : FrameReader::Sink {
  std::vector<std::string> messages;
  size_t refusals = 0;
  void Message(const char* text, size_t length) override {
    if (text[length] != '\0') abort();
    messages.emplace_back(text, length);
    // The form check must agree with a plain reading of the prefixes.
    const std::string& m = messages.back();
    const bool expected = m.rfind("OpenFile|", 0) == 0 || m.rfind("CommandLine|", 0) == 0;
    if (IsForwardableMessage(text, length) != (expected && length <= kMaxForwardedMessage)) abort();
    CheckLaunchFrame(text, length);
  }

  static void CheckLaunchFrame(const char* text, size_t length) {
    LaunchFrame frame;
    if (DecodeLaunchFrame(text, length, &frame) != nullptr) return;
    for (const std::string* token : {&frame.tokens.activationToken, &frame.tokens.startupId})
      if (!token->empty() && UsableLaunchToken(token->c_str()) != *token) abort();
    if (!frame.message.empty() && !IsForwardableMessage(frame.message.data(), frame.message.size())) abort();
    const std::string again = EncodeLaunchFrame(frame);
    LaunchFrame back;
    if (DecodeLaunchFrame(again.data(), again.size(), &back) != nullptr || back.message != frame.message ||
        back.tokens.activationToken != frame.tokens.activationToken ||
        back.tokens.startupId != frame.tokens.startupId)
      abort();
  }
  void Refused(FrameReader::Refusal) override { ++refusals; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 64;
  const size_t limit = data[1] == 0 ? kMaxForwardedMessage : data[1] % 32;
  const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);

  Collect got;
  FrameReader reader(limit);
  for (size_t at = 0; at < stream.size(); at += piece)
    reader.Feed(stream.data() + at, std::min(piece, stream.size() - at), got);
  reader.Finish(got);

  std::vector<std::string> expected;
  size_t refusals = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = stream.find('\0', start);
    const std::string segment =
        stream.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) {
      if (!segment.empty()) ++refusals;  // unterminated, or too long: refused once either way
      break;
    }
    if (segment.size() <= limit)
      expected.push_back(segment);
    else
      ++refusals;
    start = end + 1;
  }
  if (got.messages != expected || got.refusals != refusals) abort();
  return 0;
}
