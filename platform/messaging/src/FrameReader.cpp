/*
 * Reassembles zero-terminated messages across arbitrary read boundaries. Feed gathers text in
 * m_sPending until a terminator arrives. m_bSkipping drops the rest of a message already refused.
 * m_bStarted lets Finish tell a clean end of stream from one inside a message.
 */
#include "platform/messaging/FrameReader.h"

#include <cstring>

FrameReader::FrameReader(size_t maxLength) : m_nMax(maxLength) {
  // Reserving maxLength + 1 keeps the buffer from growing again while a message reaches its limit.
  m_sPending.reserve(maxLength + 1);
}

void FrameReader::Feed(const char* data, size_t size, Sink& sink) {
  while (size > 0) {
    const char* end = static_cast<const char*>(std::memchr(data, '\0', size));
    const size_t run = end != nullptr ? static_cast<size_t>(end - data) : size;
    if (!m_bSkipping) {
      // With limit 4, pending "ab" plus a run of 3 exceeds it: the message is refused once, and
      // its bytes up to the next zero are dropped.
      if (m_sPending.size() + run > m_nMax) {
        m_bSkipping = true;
        m_sPending.clear();
        sink.Refused(Refusal::kTooLong);
      } else {
        m_sPending.append(data, run);
      }
    }
    m_bStarted = true;
    if (end == nullptr) return;
    if (!m_bSkipping) sink.Message(m_sPending.c_str(), m_sPending.size());
    m_sPending.clear();
    m_bSkipping = false;
    m_bStarted = false;
    data += run + 1;
    size -= run + 1;
  }
}

void FrameReader::Finish(Sink& sink) {
  // A message already refused as too long is not refused a second time.
  if (m_bStarted && !m_bSkipping) sink.Refused(Refusal::kUnterminated);
  m_sPending.clear();
  m_bSkipping = false;
  m_bStarted = false;
}

const char* RefusalText(FrameReader::Refusal why) {
  switch (why) {
    case FrameReader::Refusal::kTooLong: return "too long";
    case FrameReader::Refusal::kUnterminated: return "not terminated";
  }
  return "?";
}
