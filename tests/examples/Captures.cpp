/*
 * Decodes what a test run captured into testsupport::Pcm and compares sounds frame by frame.
 * Samples are interleaved, so stereo frame n is samples 2n and 2n+1, and Holds and FindAligned
 * refuse anything that is not stereo. ToStereo makes a mono source comparable with the stereo
 * mixer output, and Peak gives a quick loudness figure.
 */
#include "Captures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sonomix/dsSourceADPCM.h"
#include "support/FileText.h"

namespace capture {

namespace {

uint32_t Le32(const unsigned char* p) {
  // Little-endian: bytes 01 02 00 00 give 0x0201 = 513. p[3] is widened before the 24-bit shift so
  // a high byte cannot shift into int's sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

Pcm ReadMixerBlocks(const std::filesystem::path& file) {
  std::vector<unsigned char> b = testsupport::ReadFileBytes(file.string());
  Pcm pcm;
  pcm.rate = 44100;
  pcm.channels = 2;
  for (size_t i = 0; i + 2 <= b.size(); i += 2) pcm.samples.push_back(static_cast<int16_t>(Le16(&b[i])));
  // A trailing odd byte was already skipped; this also drops an odd last sample so only whole
  // stereo frames remain.
  pcm.samples.resize(pcm.samples.size() & ~size_t(1));
  return pcm;
}

Pcm DecodeAdpcm(const std::filesystem::path& file) {
  std::vector<unsigned char> b = testsupport::ReadFileBytes(file.string());
  Pcm pcm;
  // Header: an 8-byte tag, the frame count at 8, the rate at 12, a stereo flag at 16 and the data
  // from byte 20. A short or mistagged file gives an empty Pcm.
  if (b.size() < 20 || std::memcmp(b.data(), "ADPCM001", 8) != 0) return pcm;
  int frames = static_cast<int>(Le32(&b[8]));
  pcm.rate = static_cast<int>(Le32(&b[12]));
  pcm.channels = Le32(&b[16]) ? 2 : 1;
  int count = frames * pcm.channels;
  // Each sample takes 4 bits, so 3 stereo frames (6 samples) need 3 data bytes and the file must
  // be exactly 23 bytes long; any other length gives an empty Pcm.
  if (frames <= 0 || b.size() != 20 + static_cast<size_t>(count + 1) / 2) return Pcm{};
  pcm.samples.resize(count);
  AdpcmState state{};
  adpcm_decoder(reinterpret_cast<char*>(&b[20]), pcm.samples.data(), count, &state);
  return pcm;
}

bool Holds(const Pcm& haystack, size_t at, const Pcm& sound, size_t from, size_t to) {
  // from == to is an empty range and matches whenever `at` is within the haystack.
  if (haystack.channels != 2 || sound.channels != 2 || to > sound.Frames() || from > to) return false;
  if (at + (to - from) > haystack.Frames()) return false;
  return std::equal(sound.samples.begin() + 2 * from, sound.samples.begin() + 2 * to,
                    haystack.samples.begin() + 2 * at);
}

long FindAligned(const Pcm& haystack, const Pcm& needle, size_t step) {
  // Only starts that are multiples of `step` are tried: with step 4096 the starts are 0, 4096,
  // 8192 and so on.
  for (size_t at = 0; at + needle.Frames() <= haystack.Frames(); at += step)
    if (Holds(haystack, at, needle, 0, needle.Frames())) return static_cast<long>(at);
  return -1;
}

Pcm ToStereo(const Pcm& mono) {
  Pcm out;
  out.rate = mono.rate;
  out.channels = 2;
  for (int16_t s : mono.samples) {
    out.samples.push_back(s);
    out.samples.push_back(s);
  }
  return out;
}

int Peak(const Pcm& pcm) {
  int peak = 0;
  // Taking abs of an int means -32768 counts as 32768.
  for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

}  // namespace capture
