#include "sonomix/dsSourceRaw.h"

#include <cstdint>
#include <cstring>

#include "sonomix/cvRefPtr.h"
#include "sources/InPlaceRuns.h"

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
int sonomix_sources::NextRun(dsSourceRaw& source, int frames, int loop, const unsigned char** data) {
  // SetFormat is public: play no more frames than the blob holds.
  int end = 0;
  if (source.m_pMem != nullptr && source.m_nFrameBytes > 0) {
    end = source.m_pMem->m_nSize / source.m_nFrameBytes;
    if (source.m_nLength < end) end = source.m_nLength;
  }
  for (;;) {
    const int left = source.m_nWritten >= 0 && source.m_nWritten < end ? end - source.m_nWritten : 0;
    if (left > 0) {
      const int n = frames < left ? frames : left;
      *data = source.m_pMem->m_pData + static_cast<size_t>(source.m_nWritten) * source.m_nFrameBytes;
      source.Wrote(n);
      return n;
    }
    if (end <= 0 || !loop) {
      *data = nullptr;
      return frames;
    }
    source.Reset();
  }
}

void dsSourceRaw::WriteSamples(void* buffer, int frames, int loop) {
  unsigned char* out = static_cast<unsigned char*>(buffer);
  while (frames > 0) {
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
  }
}
