#include "sonomix/dsSourceRaw.h"

#include <cstdint>
#include <cstring>

#include "sonomix/cvRefPtr.h"

dsSourceRaw::dsSourceRaw() : m_pMem(nullptr) {}

dsSourceRaw::dsSourceRaw(dsSource* source) : m_pMem(nullptr) {
  if (source == nullptr) return;
  SetFormat(source->m_nFrequency, source->m_nBits, source->m_nChannels, source->m_nLength);
  const int64_t bytes = static_cast<int64_t>(m_nLength > 0 ? m_nLength : 0) * m_nFrameBytes;
  cvRefPtr* blob = m_nFrameBytes > 0 && bytes <= INT32_MAX
                       ? new cvRefPtr(nullptr, static_cast<int>(bytes), 1, 0)
                       : nullptr;
  if (blob == nullptr || blob->m_nSize != bytes) {
    // No room for the frames, or frames of no size: an empty copy that ends
    // at once, rather than one whose length promises frames it cannot hold.
    if (blob != nullptr) blob->Release();
    SetFormat(source->m_nFrequency, source->m_nBits, source->m_nChannels, 0);
    return;
  }
  m_pMem = blob;
  source->Reset();
  source->WriteSamples(m_pMem->m_pData, m_nLength, 0);
}

dsSourceRaw::~dsSourceRaw() {
  Unload();
}

int dsSourceRaw::Init(int) {
  return 1;
}
int dsSourceRaw::Load(const char*, int, int) {
  return 0;
}
int dsSourceRaw::LoadMem(cvRefPtr*) {
  return 0;
}

void dsSourceRaw::Unload() {
  if (m_pMem != nullptr) m_pMem->Release();
  m_pMem = nullptr;
}

// A looping request wraps as often as it needs, like the streamed sources,
// so a loop shorter than a device block plays without gaps.
void dsSourceRaw::WriteSamples(void* buffer, int frames, int loop) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  // SetFormat is public: play no more frames than the blob holds.
  int end = 0;
  if (m_pMem != nullptr && m_nFrameBytes > 0) {
    end = m_pMem->m_nSize / m_nFrameBytes;
    if (m_nLength < end) end = m_nLength;
  }
  while (frames > 0) {
    const int left = m_nWritten >= 0 && m_nWritten < end ? end - m_nWritten : 0;
    if (left == 0) {
      if (end <= 0 || !loop) {
        Zero(out, frames);
        return;
      }
      Reset();
      continue;
    }
    const int n = frames < left ? frames : left;
    const size_t bytes = static_cast<size_t>(n) * m_nFrameBytes;
    memcpy(out, m_pMem->m_pData + static_cast<size_t>(m_nWritten) * m_nFrameBytes, bytes);
    Wrote(n);
    out += bytes;
    frames -= n;
  }
}
