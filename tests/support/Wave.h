#pragma once

// RIFF/WAVE and ADPCM001 images built byte by byte, and WAVE files read back, for tests
// and benchmarks.  Written here rather than through the library so that the
// tests never depend on the code they check.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, uint16_t v);
void Put32(Bytes& b, uint32_t v);
void PutTag(Bytes& b, const char* tag);
// A chunk: tag, size, payload, and a pad byte after an odd payload
// (deliberately not silence, so a reader that plays it is caught).
void PutChunk(Bytes& b, const char* tag, const Bytes& payload);

// A "fmt " payload of integer PCM (or the given format tag), with `extra`
// bytes after the 16 standard ones.
Bytes FmtPayload(int channels, int rate, int bits, int formatTag = 1, int extra = 0);

// A RIFF/WAVE image from its chunks (each given as tag + payload).
Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks);

// A canonical image of integer PCM: "fmt " then "data".
Bytes Wave(int channels, int rate, int bits, const Bytes& data);

// The same from 16-bit values, stored as 16-bit samples or, for bits == 8,
// as their low bytes.
Bytes Wave(int channels, int rate, int bits, const std::vector<int16_t>& samples);

// An ADPCM001 item: its header (frames, rate, 1 for stereo) and `codes` as
// they are.
Bytes AdpcmItem(int frames, int rate, int stereoFlag, const Bytes& codes);

// Interleaved 16-bit samples with their layout.
struct Pcm {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// A RIFF/WAVE file of 16-bit integer or 32-bit float samples (float is scaled
// to 16 bits); a writer that stopped before fixing up its sizes is read to
// the end of the file.  Empty on anything else.
Pcm ReadWave(const std::string& path);

}  // namespace testsupport
