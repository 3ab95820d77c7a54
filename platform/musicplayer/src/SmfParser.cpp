/*
 * Parses a Standard MIDI File held in memory into an SmfFile. SmfParse checks the header (format 0
 * or 1, a track count the bytes can hold, and a division in ticks per beat or SMPTE frames). It
 * then walks the chunks, skips those that are not track chunks, and hands each track body to
 * ParseTrack, which turns delta times into absolute ticks. Every read goes through Reader, which
 * returns false instead of reading past the end, and any false fails the whole parse.
 */
#include "platform/musicplayer/SmfParser.h"

namespace {

// A bounds-checked cursor over the file's bytes.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

  size_t Remaining() const { return m_nSize - m_nPos; }
  bool AtEnd() const { return m_nPos >= m_nSize; }

  bool Byte(uint8_t& out) {
    if (AtEnd()) return false;
    out = m_pData[m_nPos++];
    return true;
  }
  bool Peek(uint8_t& out) const {
    if (AtEnd()) return false;
    out = m_pData[m_nPos];
    return true;
  }
  bool U16(uint32_t& out) {
    if (Remaining() < 2) return false;
    out = (uint32_t(m_pData[m_nPos]) << 8) | m_pData[m_nPos + 1];
    m_nPos += 2;
    return true;
  }
  bool U32(uint32_t& out) {
    if (Remaining() < 4) return false;
    out = (uint32_t(m_pData[m_nPos]) << 24) | (uint32_t(m_pData[m_nPos + 1]) << 16) |
          (uint32_t(m_pData[m_nPos + 2]) << 8) | m_pData[m_nPos + 3];
    m_nPos += 4;
    return true;
  }
  // Variable-length quantity: at most four bytes, so at most 0x0FFFFFFF.
  bool VarLen(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      // Seven bits per byte, most significant first: 0x81 0x00 gives 128, and a fourth byte with
      // its top bit set fails the read.
      out = (out << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Bytes(size_t n, std::vector<uint8_t>& out) {
    if (Remaining() < n) return false;
    out.assign(m_pData + m_nPos, m_pData + m_nPos + n);
    m_nPos += n;
    return true;
  }
  bool Tag(const char* tag) {
    if (Remaining() < 4) return false;
    for (int i = 0; i < 4; ++i)
      if (m_pData[m_nPos + i] != uint8_t(tag[i])) return false;
    m_nPos += 4;
    return true;
  }
  bool Skip(size_t n) {
    if (Remaining() < n) return false;
    m_nPos += n;
    return true;
  }
  const uint8_t* Here() const { return m_pData + m_nPos; }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPos = 0;
};

int DataBytesOf(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    // Program change and channel pressure carry one data byte; the other channel messages carry
    // two.
    case 0xD0: return 1;
    default: return 2;
  }
}

bool ParseTrack(const uint8_t* data, size_t size, SmfTrack& track) {
  Reader r(data, size);
  uint64_t tick = 0;
  uint8_t running = 0;
  while (!r.AtEnd()) {
    uint32_t delta;
    if (!r.VarLen(delta)) return false;
    tick += delta;
    uint8_t first;
    if (!r.Peek(first)) return false;

    SmfEvent ev;
    ev.tick = tick;
    if (first == 0xFF) {
      r.Skip(1);
      uint32_t len;
      if (!r.Byte(ev.metaType) || !r.VarLen(len) || !r.Bytes(len, ev.bytes)) return false;
      if (ev.metaType == 0x2F) {
        // The end-of-track event's own delta counts, so endTick may lie past the last event.
        track.endTick = tick;
        return true;  // whatever follows the end of the track is not part of it
      }
      ev.kind = SmfEvent::kMeta;
      ev.status = 0xFF;
    } else if (first == 0xF0 || first == 0xF7) {
      r.Skip(1);
      uint32_t len;
      if (!r.VarLen(len) || !r.Bytes(len, ev.bytes)) return false;
      ev.kind = SmfEvent::kSysEx;
      ev.status = first;
    } else {
      // Running status: a data byte where a status is expected reuses the last channel status;
      // meta and system-exclusive events leave it unchanged.
      uint8_t status = running;
      if (first & 0x80) {
        if (first >= 0xF0) return false;  // system common and real-time bytes have no place in a file
        status = first;
        r.Skip(1);
      } else if (running == 0) {
        return false;  // a data byte with no status to run on
      }
      running = status;
      ev.kind = SmfEvent::kChannel;
      ev.status = status;
      // Data bytes must be below 0x80, so a status byte found where data is expected fails the
      // track.
      if (!r.Byte(ev.data1) || ev.data1 >= 0x80) return false;
      if (DataBytesOf(status) == 2 && (!r.Byte(ev.data2) || ev.data2 >= 0x80)) return false;
    }
    track.events.push_back(std::move(ev));
    track.endTick = tick;
  }
  // A track chunk that ends without its end-of-track event is accepted as
  // ending after its last event.
  return true;
}

}  // namespace

bool SmfParse(const uint8_t* data, size_t size, SmfFile& out) {
  // Reset first; on failure `out` may still hold what was read before the failing step.
  out = SmfFile();
  if (data == nullptr) return false;
  Reader r(data, size);

  uint32_t headerLen, format, ntracks, division;
  if (!r.Tag("MThd") || !r.U32(headerLen) || headerLen < 6 || headerLen > r.Remaining()) return false;
  // A header longer than six bytes is accepted, and its extra bytes are skipped.
  Reader header(r.Here(), headerLen);
  r.Skip(headerLen);
  if (!header.U16(format) || !header.U16(ntracks) || !header.U16(division)) return false;
  if (format > 1 || (format == 0 && ntracks != 1)) return false;
  if (division & 0x8000) {
    // The high byte holds minus the frame rate as a signed byte: 0xE728 gives fps 25 and 40 ticks
    // per frame, stored as division -25.
    int fps = -int(int8_t(division >> 8));
    int tpf = int(division & 0xFF);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || tpf == 0) return false;
    out.division = -fps;
    out.ticksPerFrame = tpf;
  } else {
    if (division == 0) return false;
    out.division = int(division);
  }
  out.format = int(format);

  // Each track is at least an 8-byte chunk header, which bounds what a
  // header may claim before anything is reserved for it.
  if (ntracks > r.Remaining() / 8) return false;
  out.tracks.reserve(ntracks);
  while (out.tracks.size() < ntracks) {
    uint8_t tag[4];
    for (uint8_t& b : tag)
      if (!r.Byte(b)) return false;
    uint32_t len;
    if (!r.U32(len) || len > r.Remaining()) return false;
    const uint8_t* body = r.Here();
    r.Skip(len);
    // Skipped chunks do not count toward ntracks: the loop runs until that many track chunks are
    // read, and any bytes after them are ignored.
    if (tag[0] != 'M' || tag[1] != 'T' || tag[2] != 'r' || tag[3] != 'k') continue;  // alien chunk
    SmfTrack track;
    if (!ParseTrack(body, len, track)) return false;
    out.tracks.push_back(std::move(track));
  }
  return true;
}
