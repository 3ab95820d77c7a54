#pragma once

#include <string>
#include <vector>

// File helpers of the adpcm tool: whole-file reads, writes that never clobber
// the input, and a description of a WAVE header good enough for an error
// message.
namespace soundfiles {

using Bytes = std::vector<unsigned char>;

// Reads the whole file; on failure returns false with a reason in `error`.
bool ReadAll(const std::string& path, Bytes* out, std::string* error);

// Writes `bytes` to `path` through a temporary file renamed into place, so a
// failed write leaves no half file.  Refuses when `path` names the same file
// as `input`.
bool WriteAll(const std::string& path, const Bytes& bytes, const std::string& input, std::string* error);

// True when both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

struct WaveHeader {
  bool riff = false;     // "RIFF" .... "WAVE"
  bool haveFmt = false;  // a whole "fmt " chunk was found
  int formatTag = 0;     // 1 integer PCM, 3 float, 0xFFFE extensible, ...
  int channels = 0;
  int rate = 0;
  int bits = 0;
  bool haveData = false;    // a "data" chunk header follows the format
  long long dataSize = 0;   // as declared
  long long dataAvail = 0;  // bytes of it present in the file
};

// Walks the chunks the way the sound library does, without its limits, to
// say what is wrong with a file it refuses.
WaveHeader DescribeWave(const Bytes& file);

// A canonical 44-byte-header WAVE image of 16-bit frames.
Bytes MakeWave16(int channels, int rate, const Bytes& frames);

void PutLE32(Bytes* b, unsigned v);
void PutLE16(Bytes* b, unsigned v);

}  // namespace soundfiles
