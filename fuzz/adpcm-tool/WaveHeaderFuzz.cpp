// Any bytes given to the adpcm tool as a WAVE file: describing them reads
// nothing outside them; taking a streamed data chunk to the end of the file
// changes nothing but that chunk's size, which then matches the bytes that
// follow; and whatever the library loads afterwards, the description finds
// whole.
#include <cstdlib>
#include <cstring>

#include "SoundFiles.h"
#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSourceWave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using soundfiles::WaveHeader;
  soundfiles::Bytes file(data, data + size);
  const WaveHeader before = soundfiles::DescribeWave(file);
  const bool changed = soundfiles::TakeStreamedData(&file);
  if (file.size() != size) abort();
  const WaveHeader after = soundfiles::DescribeWave(file);
  if (changed) {
    if (!before.haveData || !after.haveData || after.dataAt != before.dataAt) abort();
    if (after.dataSize != static_cast<long long>(size - after.dataAt - 8) ||
        after.dataAvail != after.dataSize)
      abort();
    for (size_t i = 0; i < size; ++i)
      if ((i < after.dataAt + 4 || i >= after.dataAt + 8) && file[i] != data[i]) abort();
  } else if (size > 0 && memcmp(file.data(), data, size) != 0) {
    abort();
  }

  cvRefPtr* blob = new cvRefPtr(file.data(), static_cast<int>(file.size()), 0, 1);
  dsSourceWave* wave = new dsSourceWave();
  if (wave->LoadMem(blob)) {
    if (!after.riff || !after.haveFmt || !after.haveData || after.dataAvail != after.dataSize ||
        after.dataAt + 8 != static_cast<size_t>(wave->m_nDataOffset) || after.dataSize != wave->m_nDataSize ||
        after.channels != static_cast<unsigned short>(wave->m_nChannels) || after.formatTag != 1)
      abort();
  }
  wave->Release();
  blob->Release();
  return 0;
}
