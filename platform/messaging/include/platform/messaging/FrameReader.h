#pragma once

#include <cstddef>
#include <string>

// Splits a byte stream into messages, each ended by a zero byte.  A message
// longer than the limit, or one the stream ends in the middle of, is refused
// whole: no part of it is ever handed on.
class FrameReader {
 public:
  enum class Refusal { kTooLong, kUnterminated };

  class Sink {
   public:
    virtual ~Sink() = default;
    // One whole message, without its terminator; text[length] is zero.
    virtual void Message(const char* text, size_t length) = 0;
    virtual void Refused(Refusal why) = 0;
  };

  // maxLength: the longest message text taken, terminator not counted.
  explicit FrameReader(size_t maxLength);

  void Feed(const char* data, size_t size, Sink& sink);
  // The stream has ended: bytes of an unfinished message are refused.
  void Finish(Sink& sink);

 private:
  size_t m_nMax;
  std::string m_sPending;
  bool m_bSkipping = false;  // inside a message already refused as too long
  bool m_bStarted = false;   // bytes of an unfinished message were seen
};

const char* RefusalText(FrameReader::Refusal why);
