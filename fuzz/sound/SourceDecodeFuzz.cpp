// Plays a fuzzed item through WriteSamples with fuzzed request sizes and
// loop flags, directly, as a decoded copy and inside a multiplexing source.
// Every request must write exactly its block, and a chunked read without
// looping must equal a one-shot read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "MuxSeed.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"

namespace {

dsSource* Make(int kind, cvRefPtr* blob) {
  dsSource* s = kind == 0 ? static_cast<dsSource*>(new dsSourceADPCM()) : new dsSourceWave();
  if (!s->LoadMem(blob)) {
    s->Release();
    return nullptr;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzzsupport;
  FuzzedDataProvider fdp(data, size);
  const int kind = fdp.ConsumeIntegralInRange(0, 1);
  const int wrap = fdp.ConsumeIntegralInRange(0, 2);  // direct, decoded copy, mux
  const uint32_t seed = fdp.ConsumeIntegral<uint32_t>();
  std::vector<int> requests;
  for (int i = 0; i < 24 && fdp.remaining_bytes() > 0; ++i) {
    const int n = fdp.ConsumeIntegralInRange(0, 5000);
    const bool loop = fdp.ConsumeBool();
    requests.push_back(loop ? -n - 1 : n);  // sign carries the loop flag
  }
  const std::vector<uint8_t> item = fdp.ConsumeRemainingBytes<uint8_t>();
  // An ADPCM item gets a matching header unless it brings its own, so that
  // most inputs reach the decoder: odd code counts as mono, even as stereo.
  std::vector<uint8_t> bytes;
  if (kind == 0 && (item.empty() || item[0] != 'A')) {
    const char head[] = "ADPCM001";
    bytes.assign(head, head + 8);
    const bool stereo = (item.size() & 1) == 0;
    const uint32_t fields[3] = {static_cast<uint32_t>(stereo ? item.size() : item.size() * 2), 44100, stereo};
    for (uint32_t f : fields)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(f >> (8 * i)));
  }
  bytes.insert(bytes.end(), item.begin(), item.end());
  cvRefPtr* blob = ExactBlob(bytes.data(), bytes.size());

  dsSource* src = Make(kind, blob);
  if (src != nullptr && src->m_nLength <= 200000 && src->m_nFrameBytes <= 256) {
    if (wrap == 1) {
      dsSource* copy = new dsSourceRaw(src);
      src->Release();
      src = copy;
    } else if (wrap == 2) {
      dsSourceMux* mux = new dsSourceMux();
      if (!mux->AddSource(src, 1)) abort();
      src->Release();
      dsSource* second = Make(kind, blob);
      if (second != nullptr) {
        if (!mux->AddSource(second, 3)) abort();
        second->Release();
      }
      dsSource* third = Make(kind, blob);
      if (third != nullptr) {
        if (!mux->AddSource(third, 2)) abort();
        third->Release();
      }
      s_nMuxSeed = seed;
      src = mux;
    }
    std::vector<unsigned char> buf, chunked, whole;
    src->Reset();
    int total = 0;
    for (int r : requests) {
      const int loop = r < 0;
      const int n = loop ? -r - 1 : r;
      Request(src, buf, n, loop, wrap != 2);
      total += n;
    }
    // Chunked equals one-shot, without looping.
    if (wrap != 2 && total > 0 && total <= 60000) {
      src->Reset();
      for (int r : requests) {
        const int n = r < 0 ? -r - 1 : r;
        Request(src, buf, n, 0);
        chunked.insert(chunked.end(), buf.begin() + 16, buf.end() - 16);
      }
      src->Reset();
      Request(src, whole, total, 0);
      whole.erase(whole.begin(), whole.begin() + 16);
      whole.resize(whole.size() - 16);
      if (chunked != whole) abort();
    }
  }
  if (src != nullptr) src->Release();
  blob->Release();
  return 0;
}
