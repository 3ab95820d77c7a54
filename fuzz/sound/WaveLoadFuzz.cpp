// Any bytes given to the WAVE source, in memory and as a file, either load
// with a consistent format and length or are refused; the two modes agree,
// and a loaded sound plays exactly its frames.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "sonomix/dsSourceWave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzsupport;
  cvRefPtr* blob = ExactBlob(data, size);
  dsSourceWave* mem = new dsSourceWave();
  const int okMem = mem->LoadMem(blob);
  MemFile file(data, size);
  dsSourceWave* disk = new dsSourceWave();
  const int okFile = disk->Load(file.path(), 0, 0);
  if (okMem != okFile) abort();
  if (okMem) {
    if (mem->m_nLength < 0 || mem->m_nFrameBytes <= 0 || mem->m_nDataOffset < 12 ||
        static_cast<long long>(mem->m_nDataOffset) + mem->m_nDataSize > static_cast<long long>(size) ||
        static_cast<long long>(mem->m_nLength) * mem->m_nFrameBytes > mem->m_nDataSize)
      abort();
    if (mem->m_nLength != disk->m_nLength || mem->m_nFrameBytes != disk->m_nFrameBytes ||
        mem->m_nFrequency != disk->m_nFrequency || mem->m_nDataOffset != disk->m_nDataOffset)
      abort();
    if (blob->m_nRefCount != 2) abort();
    // Whole sound plus a little silence, from both modes: identical, and the
    // frames are the data chunk's bytes.
    // Frames of absurd width are legal but not worth a huge buffer here.
    const int frames =
        mem->m_nFrameBytes > 4096 ? 0 : (mem->m_nLength < 100000 ? mem->m_nLength + 3 : 100003);
    std::vector<unsigned char> a, b;
    mem->Reset();
    disk->Reset();
    Request(mem, a, frames, 0);
    Request(disk, b, frames, 0);
    if (a != b) abort();
    const size_t sound = frames > 3 ? static_cast<size_t>(frames - 3) * mem->m_nFrameBytes : 0;
    if (memcmp(a.data() + 16, data + mem->m_nDataOffset, sound) != 0) abort();
  } else if (blob->m_nRefCount != 1) {
    abort();
  }
  mem->Release();
  disk->Release();
  blob->Release();
  return 0;
}
