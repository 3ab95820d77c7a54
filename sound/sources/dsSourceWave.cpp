#include "sonomix/dsSourceWave.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "platform/files/RegularFile.h"
#include "sonomix/cvRefPtr.h"
#include "sources/InPlaceRuns.h"

dsSourceWave::dsSourceWave()
    : m_pMem(nullptr),
      m_pBegin(nullptr),
      m_pCur(nullptr),
      m_pFile(nullptr),
      m_nDataOffset(0),
      m_nDataSize(0),
      m_nLimit(0),
      m_Tag{0, 0, 0, 0},
      m_nChunkSize(0),
      m_nChunkPad(0),
      m_nChunkSkip(0) {}

dsSourceWave::~dsSourceWave() {
  Unload();
}

int dsSourceWave::Init(int) {
  return 1;
}

int dsSourceWave::Load(const char* path, int offset, int length) {
  Unload();
  if (path == nullptr) return 0;
  FILE* file = OpenRegularFile(path);
  if (file == nullptr) return 0;
  if (length == 0) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size > INT32_MAX) {
      fclose(file);
      return 0;
    }
    length = static_cast<int>(st.st_size);
    offset = 0;
  }
  // The item's end must be a representable position; the parse then never
  // reads past it.
  if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > INT32_MAX ||
      fseek(file, offset, SEEK_SET) != 0) {
    fclose(file);
    return 0;
  }
  m_pFile = file;
  m_nLimit = offset + length;
  if (LoadWave()) return 1;
  fclose(m_pFile);
  m_pFile = nullptr;
  return 0;
}

int dsSourceWave::LoadMem(cvRefPtr* blob) {
  Unload();
  if (blob == nullptr || blob->m_pData == nullptr || blob->m_nSize < 0) return 0;
  m_pBegin = m_pCur = blob->m_pData;
  m_nLimit = blob->m_nSize;
  if (!LoadWave()) {
    m_pBegin = m_pCur = nullptr;
    return 0;
  }
  m_pMem = blob->AddRef();
  SetShouldCopy(1);
  return 1;
}

void dsSourceWave::Unload() {
  if (m_pFile != nullptr) fclose(m_pFile);
  m_pFile = nullptr;
  if (m_pMem != nullptr) m_pMem->Release();
  m_pMem = nullptr;
  m_pBegin = m_pCur = nullptr;
}

void dsSourceWave::Reset() {
  dsSource::Reset();
  if (m_pFile != nullptr)
    fseek(m_pFile, m_nDataOffset, SEEK_SET);
  else if (m_pBegin != nullptr)
    m_pCur = m_pBegin + m_nDataOffset;
}

int dsSourceWave::GetCurrentPos() {
  if (m_pFile != nullptr) {
    long pos = ftell(m_pFile);
    return pos < 0 || pos > INT32_MAX ? 0 : static_cast<int>(pos);
  }
  if (m_pBegin != nullptr) return static_cast<int>(m_pCur - m_pBegin);
  return 0;
}

// Whole frames of sound from the read position on, after rewinding when a
// looping request stands at the end; 0 when the rest of the request is
// silence.  Only whole frames are delivered: a data chunk whose size is not a
// multiple of the frame size ends at its last whole frame, so the block always
// lines up with the frames the mixer expects.
static int64_t FramesAhead(dsSourceWave& s, int loop) {
  if ((s.m_pFile == nullptr && s.m_pBegin == nullptr) || s.m_nFrameBytes <= 0) return 0;
  // SetFormat is public: never trust the length beyond the data chunk.
  int64_t usable = static_cast<int64_t>(s.m_nLength > 0 ? s.m_nLength : 0) * s.m_nFrameBytes;
  if (usable > s.m_nDataSize) usable = s.m_nDataSize;
  const int64_t dataEnd = s.m_nDataOffset + usable / s.m_nFrameBytes * s.m_nFrameBytes;
  for (bool rewound = false;; rewound = true) {
    const int64_t pos = s.GetCurrentPos();
    if (pos >= s.m_nDataOffset && pos < dataEnd && (dataEnd - pos) / s.m_nFrameBytes > 0)
      return (dataEnd - pos) / s.m_nFrameBytes;
    // An empty sound, or a stream that will not go back to its start,
    // cannot loop.
    if (!loop || dataEnd <= s.m_nDataOffset || rewound) return 0;
    s.Reset();
  }
}

int sonomix_sources::NextRun(dsSourceWave& source, int frames, int loop, const unsigned char** data) {
  const int64_t left = FramesAhead(source, loop);
  if (left <= 0 || source.m_pBegin == nullptr) {
    *data = nullptr;
    return frames;
  }
  const int n = frames < left ? frames : static_cast<int>(left);
  *data = source.m_pCur;
  source.m_pCur += static_cast<size_t>(n) * source.m_nFrameBytes;
  source.Wrote(n);
  return n;
}

void dsSourceWave::WriteSamples(void* buffer, int frames, int loop) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  if ((m_pFile == nullptr && m_pBegin == nullptr) || m_nFrameBytes <= 0) {
    Zero(out, frames);
    return;
  }
  while (frames > 0) {
    if (m_pFile == nullptr) {
      const unsigned char* data;
      const int n = sonomix_sources::NextRun(*this, frames, loop, &data);
      if (data == nullptr) {
        Zero(out, n);
        return;
      }
      const size_t bytes = static_cast<size_t>(n) * m_nFrameBytes;
      memcpy(out, data, bytes);
      out += bytes;
      frames -= n;
      continue;
    }
    const int64_t left = FramesAhead(*this, loop);
    if (left <= 0) {
      Zero(out, frames);
      return;
    }
    const int64_t pos = GetCurrentPos();
    const int n = frames < left ? frames : static_cast<int>(left);
    const size_t bytes = static_cast<size_t>(n) * m_nFrameBytes;
    size_t got = fread(out, 1, bytes, m_pFile);
    if (got < bytes) {
      // The file failed us mid-data.  Deliver the whole frames that came,
      // step back to a frame boundary so a later read stays aligned, and
      // make the rest of the block silence rather than stale bytes.
      const int whole = static_cast<int>(got / m_nFrameBytes);
      clearerr(m_pFile);
      fseek(m_pFile, pos + static_cast<int64_t>(whole) * m_nFrameBytes, SEEK_SET);
      Wrote(whole);
      Zero(out + static_cast<size_t>(whole) * m_nFrameBytes, frames - whole);
      return;
    }
    Wrote(n);
    out += bytes;
    frames -= n;
  }
}

// The current position, from the same origin as m_nLimit.
static int64_t ReadPosition(dsSourceWave* s) {
  if (s->m_pFile != nullptr) return ftell(s->m_pFile);
  return s->m_pCur - s->m_pBegin;
}

// Reads `count` header bytes, never past the end of the item.
static int ReadBytes(dsSourceWave* s, unsigned char* out, int count) {
  int64_t pos = ReadPosition(s);
  if (pos < 0 || pos + count > s->m_nLimit) return 0;
  if (s->m_pFile != nullptr)
    return fread(out, 1, static_cast<size_t>(count), s->m_pFile) == static_cast<size_t>(count);
  if (s->m_pBegin == nullptr) return 0;
  memcpy(out, s->m_pCur, static_cast<size_t>(count));
  s->m_pCur += count;
  return 1;
}

int dsSourceWave::ReadTag(char* out) {
  return ReadBytes(this, reinterpret_cast<unsigned char*>(out), 4);
}

int dsSourceWave::ReadSwappedLong(int* out) {
  unsigned char b[4];
  if (!ReadBytes(this, b, 4)) return 0;
  *out = static_cast<int>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return 1;
}

int dsSourceWave::ReadSwappedWord(short* out) {
  unsigned char b[2];
  if (!ReadBytes(this, b, 2)) return 0;
  *out = static_cast<short>(static_cast<uint16_t>(b[0] | b[1] << 8));
  return 1;
}

int dsSourceWave::Toss(int count) {
  if (count == 0) return 1;
  if (count < 0) return 0;
  int64_t pos = ReadPosition(this);
  if (pos < 0 || pos + count > m_nLimit) return 0;
  if (m_pFile != nullptr) return fseek(m_pFile, count, SEEK_CUR) == 0;
  if (m_pBegin == nullptr) return 0;
  m_pCur += count;
  return 1;
}

int dsSourceWave::GetChunkHeader() {
  if (!ReadTag(m_Tag) || !ReadSwappedLong(&m_nChunkSize)) return 0;
  // Sizes of 2 GiB and more read as negative and cannot fit any item.
  if (m_nChunkSize < 0) return 0;
  m_nChunkPad = m_nChunkSize & 1;
  if (m_nChunkSize > INT32_MAX - m_nChunkPad) return 0;
  m_nChunkSkip = m_nChunkSize + m_nChunkPad;
  return 1;
}

int dsSourceWave::TossChunk() {
  return Toss(m_nChunkSkip);
}

int dsSourceWave::CheckTag(const char* tag) {
  return tag != nullptr && memcmp(tag, m_Tag, 4) == 0;
}

int dsSourceWave::LoadWave() {
  char form[4];
  // The RIFF size is not needed to find the chunks, and writers that cannot
  // go back to fill it in leave any value there (0xFFFFFFFF to a pipe), so
  // it is read and ignored; every chunk inside is still held to the item.
  int riffSize;
  if (!ReadTag(m_Tag) || !ReadSwappedLong(&riffSize) || !CheckTag("RIFF")) return 0;
  if (!ReadTag(form) || memcmp(form, "WAVE", 4) != 0) return 0;
  if (!GetChunkHeader()) return 0;
  while (!CheckTag("fmt ")) {
    if (!TossChunk() || !GetChunkHeader()) return 0;
  }
  // The fields below take 16 bytes.  A shorter chunk would lend its last
  // ones from its pad byte or the next chunk's header; no writer makes one.
  if (m_nChunkSize < 16) return 0;
  short formatTag, channels, blockAlign, bits;
  int rate, byteRate;
  if (!ReadSwappedWord(&formatTag) || !ReadSwappedWord(&channels) || !ReadSwappedLong(&rate) ||
      !ReadSwappedLong(&byteRate) || !ReadSwappedWord(&blockAlign) || !ReadSwappedWord(&bits))
    return 0;
  m_nChunkSkip -= 16;
  if (formatTag != 1 || !TossChunk()) return 0;
  if (!GetChunkHeader()) return 0;
  while (!CheckTag("data")) {
    if (!TossChunk() || !GetChunkHeader()) return 0;
  }
  int64_t dataOffset = ReadPosition(this);
  int dataSize = m_nChunkSkip - m_nChunkPad;
  if (dataOffset < 0 || dataOffset + dataSize > m_nLimit) return 0;
  m_nDataOffset = static_cast<int>(dataOffset);
  m_nDataSize = dataSize;
  const int frameBytes = channels * (bits / 8);
  if (frameBytes <= 0) return 0;
  SetFormat(rate, bits, channels, m_nDataSize / frameBytes);
  return 1;
}
