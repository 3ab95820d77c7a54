// Delivery speed of the sources in device-block requests (4096 frames), set
// against what the same work costs done plainly in the same run: memcpy of
// the same bytes for the PCM sources, and a straightforward table-driven
// scalar IMA decoder for the ADPCM source.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"
#include "support/AdpcmReference.h"
#include "support/Wave.h"

namespace {

// Frames per request, as an audio device asks for them; every benchmark here moves one block per
// iteration.
constexpr int kBlock = 4096;
constexpr int kFrames = 441000;  // ten seconds of stereo at 44100 Hz

// Ten seconds of interleaved stereo: a 220 Hz tone at 9000 and a 1330 Hz tone at 5000, with both
// channels of a frame at the same t, plus per-sample noise in [-2048, 2047]; the peak, 16048,
// stays inside 16 bits.
std::vector<short> Music() {
  std::vector<short> s(static_cast<size_t>(kFrames) * 2);
  unsigned noise = 1;
  for (size_t i = 0; i < s.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    double t = static_cast<double>(i / 2) / 44100;
    s[i] = static_cast<short>(9000 * std::sin(2 * M_PI * 220 * t) + 5000 * std::sin(2 * M_PI * 1330 * t) +
                              static_cast<int>(noise >> 20) - 2048);
  }
  return s;
}

// Appends v least significant byte first, the order RIFF headers store 32-bit fields in.
void Put32(std::vector<unsigned char>& b, unsigned v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Every interleaved sample becomes one 4-bit code, two per byte, so 882000 samples fill 441000
// bytes; the returned blob is the caller's to Release.
cvRefPtr* AdpcmItem() {
  std::vector<short> pcm = Music();
  testsupport::Bytes codes(pcm.size() / 2);
  AdpcmState st{};
  adpcm_coder(pcm.data(), reinterpret_cast<char*>(codes.data()), static_cast<int>(pcm.size()), &st);
  const testsupport::Bytes b = testsupport::AdpcmItem(kFrames, 44100, 1, codes);
  cvRefPtr* blob = new cvRefPtr(nullptr, static_cast<int>(b.size()), 1, 0);
  memcpy(blob->m_pData, b.data(), b.size());
  return blob;
}

// A 44-byte RIFF header for 2-channel, 16-bit, 44100 Hz PCM ahead of the samples: data is 441000
// frames times 4 bytes, 1764000, so the RIFF size field holds 36 + 1764000.
cvRefPtr* WaveItem() {
  std::vector<short> pcm = Music();
  std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
  const unsigned data = static_cast<unsigned>(pcm.size() * 2);
  Put32(b, 36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0});
  Put32(b, 44100);
  Put32(b, 44100 * 4);
  // Block align 4, two 16-bit channels, then the data chunk's tag.
  b.insert(b.end(), {4, 0, 16, 0, 'd', 'a', 't', 'a'});
  Put32(b, data);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pcm.data());
  b.insert(b.end(), p, p + data);
  cvRefPtr* blob = new cvRefPtr(nullptr, static_cast<int>(b.size()), 1, 0);
  memcpy(blob->m_pData, b.data(), b.size());
  return blob;
}

// The plain decoder: the tests' textbook transcription, one code at a time
// with its shifts and tests.
void PlainDecode(const unsigned char* in, short* out, int count, int* pred, int* index) {
  adpcm_reference::State state;
  state.pred = *pred;
  state.index = *index;
  // Even indices take the high nibble of their byte and odd ones the low nibble; pred and index go
  // back through the pointers so the next call continues the stream.
  for (int i = 0; i < count; ++i)
    out[i] = adpcm_reference::DecodeOne(state, (i & 1) ? in[i >> 1] & 15 : in[i >> 1] >> 4);
  *pred = state.pred;
  *index = state.index;
}

void BM_AdpcmSource(benchmark::State& state) {
  cvRefPtr* blob = AdpcmItem();
  dsSourceADPCM* src = new dsSourceADPCM();
  src->LoadMem(blob);
  src->Reset();
  std::vector<short> out(kBlock * 2);
  for (auto _ : state) {
    src->WriteSamples(out.data(), kBlock, 1);
    benchmark::DoNotOptimize(out.data());
  }
  // Each call asks for 4096 frames into 8192 shorts; items and the ns/sample counter both count
  // 8192 samples per iteration, and the counter is inverted into time per sample.
  state.SetItemsProcessed(state.iterations() * kBlock * 2);
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 2,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  src->Release();
  blob->Release();
}
BENCHMARK(BM_AdpcmSource);

void BM_PlainScalarDecoder(benchmark::State& state) {
  cvRefPtr* blob = AdpcmItem();
  const unsigned char* codes = blob->m_pData + 20;
  std::vector<short> out(kBlock * 2);
  int pos = 0, pred = 0, index = 0;
  for (auto _ : state) {
    // pos counts code bytes: each block of 8192 samples reads 4096 of the 441000 bytes, so 107
    // blocks fit and the 108th restarts at byte zero with the decoder state reset.
    if (pos + kBlock > kFrames) pos = pred = index = 0;
    PlainDecode(codes + pos, out.data(), kBlock * 2, &pred, &index);
    pos += kBlock;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock * 2);
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 2,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  blob->Release();
}
BENCHMARK(BM_PlainScalarDecoder);

void BM_WaveMemorySource(benchmark::State& state) {
  cvRefPtr* blob = WaveItem();
  dsSourceWave* src = new dsSourceWave();
  src->LoadMem(blob);
  src->Reset();
  std::vector<unsigned char> out(kBlock * 4);
  for (auto _ : state) {
    src->WriteSamples(out.data(), kBlock, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBlock * 4);
  src->Release();
  blob->Release();
}
BENCHMARK(BM_WaveMemorySource);

void BM_DecodedCopySource(benchmark::State& state) {
  cvRefPtr* blob = WaveItem();
  dsSourceWave* wave = new dsSourceWave();
  wave->LoadMem(blob);
  // The raw source is built over the wave source and released before it, and both before the blob.
  dsSourceRaw* src = new dsSourceRaw(wave);
  src->Reset();
  std::vector<unsigned char> out(kBlock * 4);
  for (auto _ : state) {
    src->WriteSamples(out.data(), kBlock, 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kBlock * 4);
  src->Release();
  wave->Release();
  blob->Release();
}
BENCHMARK(BM_DecodedCopySource);

// The same bytes moved by memcpy alone, walking the same 1.7 MB of frames.
void BM_Memcpy(benchmark::State& state) {
  std::vector<unsigned char> sound(static_cast<size_t>(kFrames) * 4, 1);
  std::vector<unsigned char> out(kBlock * 4);
  size_t pos = 0;
  for (auto _ : state) {
    // Rewinds when the next block would run past the sound: 107 blocks of 16384 bytes fit in
    // 1764000.
    if (pos + out.size() > sound.size()) pos = 0;
    memcpy(out.data(), sound.data() + pos, out.size());
    pos += out.size();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlock * 4);
}
BENCHMARK(BM_Memcpy);

}  // namespace
