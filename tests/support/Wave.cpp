/*
 * Builds little-endian RIFF/WAVE and ADPCM001 images from their parts and reads WAVE files back as
 * 16-bit samples. Put16, Put32 and PutTag append the basic fields. PutChunk frames one payload,
 * Riff wraps chunks under a RIFF header, and Wave pairs a FmtPayload chunk with a data chunk.
 * ReadWave walks the chunks in file order, takes the layout from "fmt " and returns at the first
 * "data" chunk.
 */
#include "support/Wave.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutTag(Bytes& b, const char* tag) {
  b.insert(b.end(), tag, tag + 4);
}

void PutChunk(Bytes& b, const char* tag, const Bytes& payload) {
  PutTag(b, tag);
  Put32(b, static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  // The pad byte is not counted in the chunk's own size, but it is counted in the RIFF size, since
  // `body` holds it.
  if (payload.size() & 1) b.push_back(0xEE);
}

Bytes FmtPayload(int channels, int rate, int bits, int formatTag, int extra) {
  Bytes f;
  Put16(f, static_cast<uint16_t>(formatTag));
  Put16(f, static_cast<uint16_t>(channels));
  Put32(f, static_cast<uint32_t>(rate));
  // Byte rate: for example 2 channels at 44100 Hz and 16 bits gives 44100 * 2 * 16 / 8 = 176400.
  Put32(f, static_cast<uint32_t>(rate) * static_cast<uint16_t>(channels) * static_cast<uint16_t>(bits) / 8);
  // Block align, one frame in bytes: 2 channels of 16 bits give 4.
  Put16(f, static_cast<uint16_t>(channels * bits / 8));
  Put16(f, static_cast<uint16_t>(bits));
  // The extra bytes are filler counted in the chunk size; no cbSize field is written before them.
  for (int i = 0; i < extra; ++i) f.push_back(0x11);
  return f;
}

Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes body;
  PutTag(body, "WAVE");
  for (const auto& c : chunks) PutChunk(body, c.first, c.second);
  Bytes out;
  PutTag(out, "RIFF");
  // The RIFF size covers the "WAVE" tag and every chunk, but not the 8-byte RIFF header itself.
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Wave(int channels, int rate, int bits, const Bytes& data) {
  return Riff({{"fmt ", FmtPayload(channels, rate, bits)}, {"data", data}});
}

Bytes Wave(int channels, int rate, int bits, const std::vector<int16_t>& samples) {
  Bytes data;
  for (int16_t v : samples) {
    // Only the low byte is kept, so 128 is stored as 0x80 and -1 as 0xFF.
    if (bits == 8)
      data.push_back(static_cast<unsigned char>(v));
    else
      Put16(data, static_cast<uint16_t>(v));
  }
  return Wave(channels, rate, bits, data);
}

namespace {

uint32_t Le32(const unsigned char* p) {
  // The top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more does not
  // overflow int.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

Pcm ReadWave(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Pcm pcm;
  // A file shorter than the 12-byte RIFF header, or one with the wrong tags, gives an empty Pcm.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return pcm;
  int format = 0, bits = 0;
  // A chunk needs its 8-byte header in the file; trailing bytes shorter than that end the walk.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = Le32(&b[at + 4]);
    size_t body = at + 8;
    // A writer that stopped before fixing up its sizes leaves them at 0 or
    // too large: the data then runs to the end of the file.
    size_t end = (size == 0 || size > b.size() - body) ? b.size() : body + size;
    // A "fmt " chunk shorter than 16 bytes is skipped like any unknown chunk.
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && end - body >= 16) {
      format = Le16(&b[body]);
      pcm.channels = Le16(&b[body + 2]);
      pcm.rate = static_cast<int>(Le32(&b[body + 4]));
      bits = Le16(&b[body + 14]);
      if (format == 0xFFFE && end - body >= 26) format = Le16(&b[body + 24]);  // extensible
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      // Data in any other format, or before any "fmt " chunk, returns the layout with no samples.
      if (format == 1 && bits == 16) {
        for (size_t i = body; i + 2 <= end; i += 2) pcm.samples.push_back(static_cast<int16_t>(Le16(&b[i])));
      } else if (format == 3 && bits == 32) {
        for (size_t i = body; i + 4 <= end; i += 4) {
          uint32_t raw = Le32(&b[i]);
          float f;
          std::memcpy(&f, &raw, 4);
          // Float samples are scaled by 32767 and clamped: 1.0 gives 32767, and -1.5 gives -32768.
          pcm.samples.push_back(static_cast<int16_t>(std::clamp(f * 32767.0f, -32768.0f, 32767.0f)));
        }
      }
      return pcm;
    }
    // Steps over the pad byte after an odd size; when `end` was set to the end of the file, the
    // loop stops.
    at = end + (size & 1);
  }
  // A file without a "data" chunk gives an empty Pcm, even when a "fmt " chunk was read.
  return Pcm{};
}

// The header is the 8-byte tag and three 32-bit fields, 20 bytes in all.
Bytes AdpcmItem(int frames, int rate, int stereoFlag, const Bytes& codes) {
  Bytes b = {'A', 'D', 'P', 'C', 'M', '0', '0', '1'};
  Put32(b, static_cast<uint32_t>(frames));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(stereoFlag));
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

}  // namespace testsupport
