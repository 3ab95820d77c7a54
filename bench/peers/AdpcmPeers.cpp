// Our ADPCM decoder next to libsndfile's IMA ADPCM decoder, on the same
// codes.  Our stream is one run of codes from a zeroed state; an IMA ADPCM
// WAVE file splits the codes into blocks, each headed by the decoder state
// (the block's first sample and the step index after it), with the earlier
// code in the low nibble.  The file is built from our codes and that state,
// so both decoders must produce identical samples, which is checked before
// anything is timed.  libsndfile reads the file from memory.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sonomix/dsSourceADPCM.h"
#include "support/AdpcmReference.h"
#include "support/Wave.h"

namespace {

const int kBlockAlign = 1024;
const int kSamplesPerBlock = 2 * (kBlockAlign - 4) + 1;
const int kBlocks = 216;  // about ten seconds at 44100 Hz
const int kSamples = kBlocks * kSamplesPerBlock;
const int kChunk = 4096;

struct Coded {
  std::vector<char> codes;     // our layout: high nibble first
  std::vector<short> decoded;  // what our decoder makes of them
  std::vector<unsigned char> wave;
};

int CodeAt(const std::vector<char>& codes, int i) {
  unsigned char byte = static_cast<unsigned char>(codes[i / 2]);
  return i % 2 == 0 ? byte >> 4 : byte & 15;
}

using testsupport::Put16;
using testsupport::Put32;

// A voice-like signal: two tones and some noise, at a level well inside
// 16 bits.
std::vector<short> Signal() {
  std::vector<short> pcm(kSamples);
  uint32_t x = 12345;
  for (int i = 0; i < kSamples; ++i) {
    x = x * 1664525u + 1013904223u;
    double t = i / 44100.0;
    double v = 9000 * std::sin(2 * M_PI * 220 * t) + 5000 * std::sin(2 * M_PI * 1375 * t) +
               static_cast<int16_t>(x >> 16) / 16.0;
    pcm[i] = static_cast<short>(v);
  }
  return pcm;
}

std::vector<unsigned char> ImaWave(const Coded& c) {
  testsupport::Bytes format;
  Put16(format, 0x11);
  Put16(format, 1);
  Put32(format, 44100);
  Put32(format, static_cast<uint32_t>(44100.0 * kBlockAlign / kSamplesPerBlock));
  Put16(format, kBlockAlign);
  Put16(format, 4);
  Put16(format, 2);
  Put16(format, kSamplesPerBlock);
  testsupport::Bytes fact;
  Put32(fact, kSamples);
  testsupport::Bytes data;
  int index = 0;  // the step index after code i, tracked as the decoder does
  int coded = 0;  // codes whose index change is in `index`
  for (int b = 0; b < kBlocks; ++b) {
    int first = b * kSamplesPerBlock;
    for (; coded <= first; ++coded)
      index = std::min(88, std::max(0, index + adpcm_reference::kIndex[CodeAt(c.codes, coded)]));
    Put16(data, static_cast<uint16_t>(c.decoded[first]));
    data.push_back(static_cast<unsigned char>(index));
    data.push_back(0);
    for (int j = 0; j < 2 * (kBlockAlign - 4); j += 2) {
      int low = CodeAt(c.codes, first + 1 + j), high = CodeAt(c.codes, first + 2 + j);
      data.push_back(static_cast<unsigned char>(low | high << 4));
    }
  }
  return testsupport::Riff({{"fmt ", format}, {"fact", fact}, {"data", data}});
}

const Coded& Codes() {
  static Coded c = [] {
    Coded c;
    std::vector<short> pcm = Signal();
    c.codes.resize((kSamples + 1) / 2);
    AdpcmState state = {0, 0};
    adpcm_coder(pcm.data(), c.codes.data(), kSamples, &state);
    c.decoded.resize(kSamples);
    state = {0, 0};
    adpcm_decoder(c.codes.data(), c.decoded.data(), kSamples, &state);
    c.wave = ImaWave(c);
    return c;
  }();
  return c;
}

// libsndfile reading a file held in memory.
struct MemoryFile {
  const std::vector<unsigned char>* bytes;
  sf_count_t at = 0;
};

SF_VIRTUAL_IO MemoryIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* p) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(p)->bytes->size());
  };
  io.seek = [](sf_count_t offset, int whence, void* p) {
    MemoryFile* f = static_cast<MemoryFile*>(p);
    sf_count_t size = static_cast<sf_count_t>(f->bytes->size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->at + offset : size + offset;
    f->at = std::min(size, std::max<sf_count_t>(0, to));
    return f->at;
  };
  io.read = [](void* out, sf_count_t count, void* p) {
    MemoryFile* f = static_cast<MemoryFile*>(p);
    sf_count_t n = std::min(count, static_cast<sf_count_t>(f->bytes->size()) - f->at);
    memcpy(out, f->bytes->data() + f->at, static_cast<size_t>(n));
    f->at += n;
    return n;
  };
  io.write = [](const void*, sf_count_t, void*) { return static_cast<sf_count_t>(0); };
  io.tell = [](void* p) { return static_cast<MemoryFile*>(p)->at; };
  return io;
}

void BM_AdpcmOurs(benchmark::State& state) {
  const Coded& c = Codes();
  std::vector<short> out(kChunk);
  for (auto _ : state) {
    AdpcmState s = {0, 0};
    char* codes = const_cast<char*>(c.codes.data());
    for (int done = 0; done < kSamples; done += kChunk) {
      adpcm_decoder(codes + done / 2, out.data(), std::min(kChunk, kSamples - done), &s);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_AdpcmLibsndfile(benchmark::State& state) {
  const Coded& c = Codes();
  MemoryFile file{&c.wave};
  SF_VIRTUAL_IO io = MemoryIo();
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (sf == nullptr) {
    state.SkipWithError(sf_strerror(nullptr));
    return;
  }
  if (info.frames != kSamples || info.channels != 1 ||
      (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_IMA_ADPCM) {
    state.SkipWithError("libsndfile sees another file");
    sf_close(sf);
    return;
  }
  std::vector<short> all(kSamples);
  if (sf_read_short(sf, all.data(), kSamples) != kSamples || all != c.decoded) {
    state.SkipWithError("libsndfile decodes the codes to other samples");
    sf_close(sf);
    return;
  }
  std::vector<short> out(kChunk);
  for (auto _ : state) {
    sf_seek(sf, 0, SEEK_SET);
    for (int done = 0; done < kSamples; done += kChunk) {
      sf_read_short(sf, out.data(), std::min(kChunk, kSamples - done));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  sf_close(sf);
}

}  // namespace

BENCHMARK(BM_AdpcmOurs)->Name("adpcm/sonomix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdpcmLibsndfile)->Name("adpcm/libsndfile")->Unit(benchmark::kMillisecond);
