#include "sonomix/dsSource.h"

#include <cstdint>
#include <cstring>

// The format is not meaningful before SetFormat; it is zeroed so that an
// unloaded source describes an empty sound rather than garbage.
dsSource::dsSource()
    : m_nFrequency(0),
      m_nBits(0),
      m_nChannels(0),
      m_nLength(0),
      m_nFrameBytes(0),
      m_nRefCount(1),
      m_bShouldCopy(0),
      m_nWritten(0),
      m_nZeroed(0) {}

dsSource::~dsSource() {}

void dsSource::IncRef() { ++m_nRefCount; }

void dsSource::Release() {
  if (--m_nRefCount <= 0) delete this;
}

int dsSource::AddSource(dsSource*, int) { return 0; }

void dsSource::Reset() {
  m_nWritten = 0;
  m_nZeroed = 0;
}

void dsSource::SetFormat(int frequency, int bits, int channels, int length) {
  m_nFrequency = frequency;
  m_nBits = bits;
  m_nChannels = channels;
  m_nLength = length;
  m_nFrameBytes = channels * (bits / 8);
}

void dsSource::SetShouldCopy(int flag) { m_bShouldCopy = flag; }

void dsSource::Wrote(int frames) { m_nWritten += frames; }

void dsSource::Zero(void* buffer, int frames) {
  if (buffer != nullptr && frames > 0 && m_nFrameBytes > 0)
    memset(buffer, m_nBits == 8 ? 0x80 : 0, static_cast<size_t>(frames) * m_nFrameBytes);
  m_nZeroed += frames;
}

// 64-bit intermediate: 32 bits overflow after about eight minutes of sound.
int dsSource::PercentDone() {
  if (m_nLength <= 0 || m_nWritten >= m_nLength) return 0;
  return static_cast<int>(static_cast<int64_t>(m_nWritten) * 100 / m_nLength);
}
