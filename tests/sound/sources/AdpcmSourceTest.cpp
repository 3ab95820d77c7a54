/*
 * Checks dsSourceADPCM on items made by AdpcmItem, where the source refers to the code bytes
 * inside the blob and does not copy them. Every output is compared with the reference decode of
 * the whole code stream, in which stereo is one interleaved stream with a single state. The tests
 * cover the size rules, every request size (including odd sizes that carry a sample into the next
 * request), silence or wrap-around past the end, Reset after a partial read, empty and unloaded
 * sources, and loading one item from a range of a file. m_nWritten and m_nZeroed are read
 * throughout as the counts of sound frames and silent frames delivered.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/AdpcmReference.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceADPCM.h"

using namespace fixtures;

namespace {

Bytes RandomCodes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<unsigned char>(rng());
  return b;
}

// What the whole item decodes to, by the plain algorithm.
Bytes Expected(const Bytes& codes, int frames, int channels) {
  // Decodes frames × channels samples from one zeroed state, because the source treats stereo as a
  // single interleaved stream.
  adpcm_reference::State st;
  return AsBytes(adpcm_reference::Decode(codes.data(), frames * channels, st));
}

struct Loaded {
  dsSourceADPCM* src;
  cvRefPtr* blob;
  ~Loaded() {
    src->Release();
    blob->Release();
  }
};

// Besides the load result, it checks that once the source is released the test again holds the
// blob's only reference, for accepted and refused items alike.
int LoadResult(const Bytes& item) {
  cvRefPtr* blob = Blob(item);
  dsSourceADPCM* s = new dsSourceADPCM();
  int r = s->LoadMem(blob);
  s->Release();
  EXPECT_EQ(blob->m_nRefCount, 1);
  blob->Release();
  return r;
}

// An item must be exactly 20 header bytes plus ⌈frames·channels/2⌉ code bytes: 5 mono frames need
// 3 code bytes (23 in all) and 5 stereo frames need 5 (25 in all), and one byte more or less is
// refused.
TEST(AdpcmSource, ItemSizeMustMatchTheDeclaredFrames) {
  const struct {
    const char* name;
    Bytes item;
    int ok;
    int channels;
  } cases[] = {
      {"mono, 5 frames, 23 bytes", AdpcmItem(5, 22050, 0, Bytes(3)), 1, 1},
      {"stereo, 5 frames, 25 bytes", AdpcmItem(5, 44100, 1, Bytes(5)), 1, 2},
      {"any non-zero flag is stereo", AdpcmItem(5, 44100, -7, Bytes(5)), 1, 2},
      {"20 bytes, 0 frames", AdpcmItem(0, 44100, 0, Bytes()), 1, 1},
      {"24 bytes declaring 5 mono frames", AdpcmItem(5, 22050, 0, Bytes(4)), 0, 0},
      {"22 bytes declaring 5 mono frames", AdpcmItem(5, 22050, 0, Bytes(2)), 0, 0},
      {"19 bytes",
       [] {
         Bytes b = AdpcmItem(0, 44100, 0, Bytes());
         b.pop_back();
         return b;
       }(),
       0, 0},
      {"negative frames", AdpcmItem(-2, 44100, 0, Bytes()), 0, 0},
      {"frames overflowing 32 bits", AdpcmItem(0x7FFFFFFF, 44100, 1, Bytes()), 0, 0},
      {"wrong magic",
       [] {
         Bytes b = AdpcmItem(2, 44100, 0, Bytes(1));
         b[7] = '2';
         return b;
       }(),
       0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadResult(c.item), c.ok) << c.name;
    if (!c.ok) continue;
    cvRefPtr* blob = Blob(c.item);
    dsSourceADPCM* s = new dsSourceADPCM();
    ASSERT_EQ(s->LoadMem(blob), 1);
    EXPECT_EQ(s->m_nChannels, c.channels) << c.name;
    EXPECT_EQ(s->m_nBits, 16);
    EXPECT_EQ(s->m_nFrameBytes, 2 * c.channels);
    EXPECT_EQ(blob->m_nRefCount, 2);
    // While loaded, the source points 20 bytes into the blob and holds one reference to it, and
    // Unload gives that reference back.
    EXPECT_EQ(s->m_pNibbles, blob->m_pData + 20);
    s->Unload();
    EXPECT_EQ(blob->m_nRefCount, 1);
    s->Release();
    blob->Release();
  }
}

// Every request size, odd ones included (a sample is carried from one
// request into the next), yields exactly the one-shot decode.
TEST(AdpcmSource, AnyRequestSizeYieldsTheWholeDecode) {
  for (int channels = 1; channels <= 2; ++channels) {
    const int frames = 1001;
    const Bytes codes = RandomCodes(AdpcmCodeBytes(frames, channels), 5 + channels);
    const Bytes want = Expected(codes, frames, channels);
    cvRefPtr* blob = Blob(AdpcmItem(frames, 44100, channels - 1, codes));
    dsSourceADPCM* s = new dsSourceADPCM();
    ASSERT_EQ(s->LoadMem(blob), 1);
    // Sizes 1, 3, 7, 333 and 1001 end requests halfway through a code byte, and 4096 asks for more
    // than the sound holds.
    for (int chunk : {1, 2, 3, 7, 64, 333, 1000, 1001, 4096}) {
      s->Reset();
      ASSERT_EQ(ReadFrames(s, frames, chunk), want) << channels << " ch, chunk " << chunk;
      EXPECT_EQ(s->m_nWritten, frames);
      EXPECT_EQ(s->m_nZeroed, 0);
    }
    s->Release();
    blob->Release();
  }
}

TEST(AdpcmSource, LongStereoSoundEndsExactlyAtItsLength) {
  const int frames = 100000;
  const Bytes codes = RandomCodes(AdpcmCodeBytes(frames, 2), 9);
  cvRefPtr* blob = Blob(AdpcmItem(frames, 44100, 1, codes));
  dsSourceADPCM* s = new dsSourceADPCM();
  ASSERT_EQ(s->LoadMem(blob), 1);
  s->Reset();
  // 100000 frames in requests of 1024 leaves a last request of 672 frames (97 × 1024 = 99328), so
  // the source must stop exactly at its length.
  EXPECT_EQ(ReadFrames(s, frames, 1024), Expected(codes, frames, 2));
  EXPECT_EQ(s->m_nWritten, 100000);
  s->Release();
  blob->Release();
}

TEST(AdpcmSource, PastTheEndIsSilenceWithoutLoopAndWrapsWithLoop) {
  const int frames = 5;
  const Bytes codes = RandomCodes(3, 21);
  const Bytes once = Expected(codes, frames, 1);
  cvRefPtr* blob = Blob(AdpcmItem(frames, 22050, 0, codes));
  dsSourceADPCM* s = new dsSourceADPCM();
  ASSERT_EQ(s->LoadMem(blob), 1);

  s->Reset();
  // 5 mono frames are 10 bytes of sound; asking for 8 frames without looping adds 3 frames (6
  // bytes) of zeros.
  Bytes got = ReadFrames(s, 8, 8, 0);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), once);
  EXPECT_EQ(Bytes(got.begin() + 10, got.end()), Bytes(6, 0));
  EXPECT_EQ(s->m_nWritten, 5);
  EXPECT_EQ(s->m_nZeroed, 3);
  // The counters add up until Reset: 4 more silent frames take m_nZeroed from 3 to 7.
  EXPECT_EQ(ReadFrames(s, 4, 4, 0), Bytes(8, 0));
  EXPECT_EQ(s->m_nZeroed, 7);

  // A looping voice keeps playing: the decode restarts from the first code
  // with the state zeroed, as often as the request needs, in any request size.
  for (int chunk : {1, 3, 5, 13}) {
    s->Reset();
    // 13 frames are 5 + 5 + 3, and m_nWritten of 3 shows that it counts only the frames since the
    // last wrap.
    got = ReadFrames(s, 13, chunk, 1);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], once[i % once.size()]) << chunk << "/" << i;
    EXPECT_EQ(s->m_nWritten, 3);
    EXPECT_EQ(s->m_nZeroed, 0);
  }
  s->Release();
  blob->Release();
}

TEST(AdpcmSource, ResetAfterAPartialReadRestartsTheDecode) {
  const int frames = 300;
  const Bytes codes = RandomCodes(AdpcmCodeBytes(frames, 1), 33);
  cvRefPtr* blob = Blob(AdpcmItem(frames, 44100, 0, codes));
  dsSourceADPCM* s = new dsSourceADPCM();
  ASSERT_EQ(s->LoadMem(blob), 1);
  s->Reset();
  // 77 mono samples end halfway through a code byte, so the decoded second half is held in
  // m_bCarry.
  ReadFrames(s, 77, 77);  // odd: a sample is held
  EXPECT_EQ(s->m_bCarry, 1);
  // Reset must drop the held sample and zero the decoder state, otherwise the next read would not
  // start at the first code.
  s->Reset();
  EXPECT_EQ(s->m_bCarry, 0);
  EXPECT_EQ(s->m_pState->m_nLastSample, 0);
  EXPECT_EQ(s->m_pState->m_nIndex, 0);
  EXPECT_EQ(ReadFrames(s, frames, 41), Expected(codes, frames, 1));
  s->Release();
  blob->Release();
}

TEST(AdpcmSource, EmptyOrUnloadedSourcesDeliverSilenceEvenWhenLooping) {
  dsSourceADPCM* s = new dsSourceADPCM();
  s->SetFormat(44100, 16, 2, 0);
  // Without an item, 10 frames of 16-bit stereo are 40 zero bytes; looping over nothing gives
  // silence as well.
  EXPECT_EQ(ReadFrames(s, 10, 10, 1), Bytes(40, 0));
  cvRefPtr* blob = Blob(AdpcmItem(0, 44100, 1, Bytes()));
  ASSERT_EQ(s->LoadMem(blob), 1);
  s->Reset();
  EXPECT_EQ(ReadFrames(s, 10, 4, 1), Bytes(40, 0));
  EXPECT_EQ(s->m_nZeroed, 10);
  s->Release();
  blob->Release();
}

TEST(AdpcmSource, LoadReadsAnItemOfAFileWhole) {
  TempDir dir;
  const Bytes codes = RandomCodes(AdpcmCodeBytes(99, 2), 4);
  const Bytes item = AdpcmItem(99, 32000, 1, codes);
  // The pack is 500 pattern bytes, then the item, then 77 filler bytes, so Load must read exactly
  // the item's range at offset 500.
  Bytes pack = Pattern(500);
  pack.insert(pack.end(), item.begin(), item.end());
  pack.insert(pack.end(), 77, 0x42);
  WriteFile(dir.File("pack"), pack);
  WriteFile(dir.File("one.adp"), item);

  dsSourceADPCM* s = new dsSourceADPCM();
  ASSERT_EQ(s->Load(dir.File("pack").c_str(), 500, static_cast<int>(item.size())), 1);
  EXPECT_EQ(s->m_nFrequency, 32000);
  EXPECT_EQ(s->m_nLength, 99);
  s->Reset();
  EXPECT_EQ(ReadFrames(s, 99, 10), Expected(codes, 99, 2));
  EXPECT_EQ(s->m_pMem->m_nRefCount, 1);  // the source's own reference only

  const struct {
    const char* name;
    std::string path;
    int offset, length, ok;
  } cases[] = {
      {"whole file", dir.File("one.adp"), 123, 0, 1},
      {"item one byte short", dir.File("pack"), 500, static_cast<int>(item.size()) - 1, 0},
      {"item past the end of the file", dir.File("pack"), 500, 1 << 30, 0},
      {"negative offset", dir.File("pack"), -1, 20, 0},
      {"negative length", dir.File("pack"), 500, -20, 0},
      {"missing file", dir.File("none"), 0, 0, 0},
      {"whole pack is not one item", dir.File("pack"), 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s->Load(c.path.c_str(), c.offset, c.length), c.ok) << c.name;
    // A failed Load leaves no memory behind, so the item loaded earlier is not kept after a
    // failure.
    EXPECT_EQ(s->m_pMem != nullptr, c.ok == 1) << c.name;
  }
  s->Release();
}

}  // namespace
