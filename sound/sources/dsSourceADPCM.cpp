/*
 * Turns a sound item of 4-bit ADPCM codes into 16-bit samples; the codes sit two to a byte after a
 * 20-byte header holding a tag, a frame count, a rate and a stereo flag. Load reads a file range
 * into a reference-counted blob and hands it to LoadMem, which checks the header and size and
 * keeps a reference. WriteSamples decodes from m_nDecodePos with the decoder state in m_pState,
 * and Reset clears both so a rewind replays from the first code. A sample decoded ahead of one
 * request waits in m_Pair and m_bCarry for the next.
 */
#include "sonomix/dsSourceADPCM.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/RegularFile.h"
#include "sonomix/cvRefPtr.h"

namespace {

constexpr int kHeaderBytes = 20;

// Assembles the value byte by byte, so the result does not depend on the host's byte order.
int32_t ReadLE32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

dsSourceADPCM::dsSourceADPCM()
    : m_nDecodePos(0),
      m_pMem(nullptr),
      m_pNibbles(nullptr),
      m_pState(new AdpcmState()),
      m_bCarry(0),
      m_Pair{0, 0} {}

dsSourceADPCM::~dsSourceADPCM() {
  Unload();
  delete m_pState;
}

int dsSourceADPCM::Init(int) {
  return 1;
}

int dsSourceADPCM::Load(const char* path, int offset, int length) {
  Unload();
  if (path == nullptr) return 0;
  FILE* file = OpenRegularFile(path);
  if (file == nullptr) return 0;
  struct stat st;
  if (fstat(fileno(file), &st) != 0) {
    fclose(file);
    return 0;
  }
  if (length == 0) {
    // A file too large for an int gives -1, which the check below rejects.
    length = st.st_size > INT32_MAX ? -1 : static_cast<int>(st.st_size);
    offset = 0;
  }
  // The item must lie inside the file before a byte is allocated for it.
  if (offset < 0 || length < kHeaderBytes || static_cast<int64_t>(offset) + length > st.st_size ||
      fseek(file, offset, SEEK_SET) != 0) {
    fclose(file);
    return 0;
  }
  void* bytes = malloc(static_cast<size_t>(length));
  if (bytes == nullptr || fread(bytes, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
    free(bytes);
    fclose(file);
    return 0;
  }
  fclose(file);
  cvRefPtr* blob = new cvRefPtr(bytes, length, 1, 1);
  // LoadMem takes its own reference on success, so releasing this one still leaves the source
  // holding the bytes.
  int ok = LoadMem(blob);
  blob->Release();
  return ok ? 1 : 0;
}

int dsSourceADPCM::LoadMem(cvRefPtr* blob) {
  Unload();
  if (blob == nullptr || blob->m_pData == nullptr || blob->m_nSize < kHeaderBytes) return 0;
  const unsigned char* data = blob->m_pData;
  if (memcmp(data, "ADPCM001", 8) != 0) return 0;
  const int32_t frames = ReadLE32(data + 8);
  const int32_t rate = ReadLE32(data + 12);
  const int channels = ReadLE32(data + 16) != 0 ? 2 : 1;
  if (frames < 0) return 0;
  // Codes pack two per byte, so the data must be exactly half the sample count, rounded up: mono
  // with 3 frames needs 2 bytes, 22 in all.
  if (blob->m_nSize != kHeaderBytes + (static_cast<int64_t>(channels) * frames + 1) / 2) return 0;
  m_pNibbles = blob->m_pData + kHeaderBytes;
  SetFormat(rate, 16, channels, frames);
  m_pMem = blob->AddRef();
  return 1;
}

void dsSourceADPCM::Unload() {
  if (m_pMem != nullptr) m_pMem->Release();
  m_pMem = nullptr;
  m_pNibbles = nullptr;
}

void dsSourceADPCM::Reset() {
  dsSource::Reset();
  m_nDecodePos = 0;
  // Clearing the predictor along with the position makes each loop pass decode exactly as the
  // first did.
  m_pState->m_nLastSample = 0;
  m_pState->m_nIndex = 0;
  m_bCarry = 0;
}

// Decoding always starts at a byte boundary: an odd request decodes one code
// more than it needs and holds that sample for the next request.
void dsSourceADPCM::WriteSamples(void* buffer, int frames, int loop) {
  short* out = static_cast<short*>(buffer);
  // SetFormat is public: whatever the format now claims, decode only the
  // codes the item holds and only into 16-bit frames of one or two channels.
  const bool playable = m_pMem != nullptr && m_nBits == 16 && (m_nChannels == 1 || m_nChannels == 2);
  int64_t frameEnd = 0;
  if (playable) {
    // Each byte holds two codes, so 2 data bytes of mono give 4 frames; frameEnd stays at the
    // header's count when that is smaller.
    const int64_t itemFrames = (static_cast<int64_t>(m_pMem->m_nSize) - kHeaderBytes) * 2 / m_nChannels;
    frameEnd = m_nLength < itemFrames ? m_nLength : itemFrames;
  }
  while (frames > 0) {
    const int left = frameEnd > m_nDecodePos ? static_cast<int>(frameEnd - m_nDecodePos) : 0;
    if (left <= 0) {
      // An empty item cannot loop: the rest is silence.
      if (!playable || !loop || frameEnd <= 0) {
        Zero(out, frames);
        return;
      }
      Reset();
      continue;
    }
    const int n = frames < left ? frames : left;
    int64_t code = static_cast<int64_t>(m_nDecodePos) * m_nChannels;
    int64_t samples = static_cast<int64_t>(n) * m_nChannels;
    m_nDecodePos += n;
    short* dst = out;
    // The held sample is the odd code left from the last request; skipping it puts code on an even
    // index, a byte boundary.
    if (m_bCarry) {
      *dst++ = m_Pair[1];
      ++code;
      --samples;
      m_bCarry = 0;
    }
    const int64_t even = samples & ~static_cast<int64_t>(1);
    char* codes = reinterpret_cast<char*>(m_pNibbles + code / 2);
    adpcm_decoder(codes, dst, static_cast<int>(even), m_pState);
    // Example: mono, 3 frames from 0: codes 0 and 1 go straight out, byte 1 decodes into m_Pair,
    // its first sample becomes frame 2 and its second waits for frame 3.
    if (samples & 1) {
      adpcm_decoder(reinterpret_cast<char*>(m_pNibbles + (code + even) / 2), m_Pair, 2, m_pState);
      dst[even] = m_Pair[0];
      m_bCarry = 1;
    }
    Wrote(n);
    out += static_cast<int64_t>(n) * m_nChannels;
    frames -= n;
    // Without looping, one run is all: frames past the end become silence.
    if (!loop) {
      if (frames > 0) Zero(out, frames);
      return;
    }
  }
}
