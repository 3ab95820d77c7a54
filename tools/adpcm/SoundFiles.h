#pragma once

#include <string>
#include <vector>

// File helpers of the adpcm tool: whole-file reads, writes that never clobber
// the input, and a description of a WAVE header good enough for an error
// message.  The path "-" names standard input when read and standard output
// when written.
namespace soundfiles {

using Bytes = std::vector<unsigned char>;

// Reads the whole file, or standard input to its end; on failure returns
// false with a reason in `error`.  A path that is not a regular file (a FIFO,
// a device, a folder) is refused at once, without waiting on it.
bool ReadAll(const std::string& path, Bytes* out, std::string* error);

// Writes `bytes` to `path` through a temporary file renamed into place, so a
// failed write leaves no half file, or to standard output.  Refuses when
// `path` names the same file as `input`, and when it names an existing
// file that is not a regular one (renaming over a device would replace it).
bool WriteAll(const std::string& path, const Bytes& bytes, const std::string& input, std::string* error);

// True when the input and the output name one existing regular file.
bool SameFile(const std::string& input, const std::string& output);

// How messages name a path: "-" as the standard stream it stands for.
std::string DisplayName(const std::string& path, bool input);

struct WaveHeader {
  bool riff = false;     // "RIFF" .... "WAVE"
  bool haveFmt = false;  // a whole "fmt " chunk was found
  int formatTag = 0;     // 1 integer PCM, 3 float, 0xFFFE extensible, ...
  int channels = 0;
  int rate = 0;
  int bits = 0;
  bool haveData = false;    // a "data" chunk header follows the format
  size_t dataAt = 0;        // where that header starts
  long long dataSize = 0;   // as declared
  long long dataAvail = 0;  // bytes of it present in the file
};

// Walks the chunks the way the sound library does, without its limits, to
// say what is wrong with a file it refuses.
WaveHeader DescribeWave(const Bytes& file);

// A WAVE written to a pipe cannot go back to fill in its sizes, so its data
// chunk declares a placeholder: 0xFFFFFFFF, 0, or 0x7FFFF000 (sox).  Such a
// data chunk is taken to run to the end of the file: its size is set to the
// bytes that follow its header.  Returns true when it changed the size.
bool TakeStreamedData(Bytes* file);

// A canonical 44-byte-header WAVE image of 16-bit frames.
Bytes MakeWave16(int channels, int rate, const Bytes& frames);

void PutLE32(Bytes* b, unsigned v);
void PutLE16(Bytes* b, unsigned v);

}  // namespace soundfiles
