#include <gtest/gtest.h>

#include "SourceFixtures.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"

using namespace fixtures;

namespace {

// A decoded copy of a memory-mode WAVE source holding `data`.
struct Copy {
  Copy(int channels, int bits, const Bytes& data) {
    blob = Blob(Wave(channels, 44100, bits, data));
    wave = new dsSourceWave();
    EXPECT_EQ(wave->LoadMem(blob), 1);
    raw = new dsSourceRaw(wave);
  }
  ~Copy() {
    raw->Release();
    wave->Release();
    blob->Release();
  }
  cvRefPtr* blob;
  dsSourceWave* wave;
  dsSourceRaw* raw;
};

TEST(RawSource, CopiesTheWholeSourceOnceAndKeepsNoHoldOnIt) {
  const Bytes data = Pattern(4000);
  Copy c(2, 16, data);
  EXPECT_EQ(c.raw->m_nFrequency, 44100);
  EXPECT_EQ(c.raw->m_nBits, 16);
  EXPECT_EQ(c.raw->m_nChannels, 2);
  EXPECT_EQ(c.raw->m_nLength, 1000);
  ASSERT_NE(c.raw->m_pMem, nullptr);
  EXPECT_EQ(c.raw->m_pMem->m_nSize, 4000);
  EXPECT_EQ(Bytes(c.raw->m_pMem->m_pData, c.raw->m_pMem->m_pData + 4000), data);
  EXPECT_EQ(c.wave->m_nRefCount, 1);
  EXPECT_EQ(c.wave->m_nWritten, 1000);  // left where the read put it
  EXPECT_EQ(c.raw->m_nWritten, 0);
  EXPECT_EQ(c.raw->m_nZeroed, 0);
  EXPECT_EQ(c.raw->Init(44100), 1);
  EXPECT_EQ(c.raw->Load("x", 0, 0), 0);
  EXPECT_EQ(c.raw->LoadMem(c.blob), 0);
  EXPECT_EQ(c.raw->AddSource(c.wave, 1), 0);
}

TEST(RawSource, PastTheEndIsSilenceWithoutLoop) {
  const Bytes data = Pattern(4000);
  Copy c(2, 16, data);
  Bytes want(data);
  want.resize(4096, 0);
  EXPECT_EQ(ReadFrames(c.raw, 1024, 1024, 0), want);
  EXPECT_EQ(c.raw->m_nWritten, 1000);
  EXPECT_EQ(c.raw->m_nZeroed, 24);
}

// A looping copy wraps as often as the request needs, so loops shorter than
// a device block play without gaps.
TEST(RawSource, LoopingWrapsAsOftenAsTheRequestNeeds) {
  const struct {
    int frames, request, writtenAfter;
  } cases[] = {{1000, 1024, 24}, {100, 1024, 24}, {7, 4096, 1}, {1024, 1024, 1024}};
  for (const auto& k : cases) {
    const Bytes data = Pattern(static_cast<size_t>(k.frames) * 4, k.frames);
    Copy c(2, 16, data);
    Bytes got = ReadFrames(c.raw, k.request, k.request, 1);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], data[i % data.size()]) << k.frames << "/" << i;
    EXPECT_EQ(c.raw->m_nWritten, k.writtenAfter) << k.frames;
    EXPECT_EQ(c.raw->m_nZeroed, 0) << k.frames;
  }
}

TEST(RawSource, EmptyCopiesDeliverOnlySilence) {
  Copy empty(1, 8, Bytes());
  EXPECT_EQ(empty.raw->m_nLength, 0);
  EXPECT_EQ(empty.raw->m_pMem->m_nSize, 0);
  for (int loop = 0; loop <= 1; ++loop) EXPECT_EQ(ReadFrames(empty.raw, 50, 50, loop), Bytes(50, 0x80));
  EXPECT_EQ(empty.raw->m_nZeroed, 100);

  dsSourceRaw* bare = new dsSourceRaw();
  bare->SetFormat(44100, 16, 1, 10);
  EXPECT_EQ(ReadFrames(bare, 20, 20, 1), Bytes(40, 0));
  bare->Release();

  Copy c(1, 16, Pattern(20));
  c.raw->Unload();
  EXPECT_EQ(c.raw->m_pMem, nullptr);
  EXPECT_EQ(ReadFrames(c.raw, 20, 20, 1), Bytes(40, 0));
}

TEST(RawSource, ShortSourcesLeaveSilenceInTheCopy) {
  // An ADPCM source read from the middle: the copy starts it over.
  Bytes codes = Pattern(50);
  cvRefPtr* blob = Blob(AdpcmItem(100, 22050, 0, codes));
  dsSourceADPCM* a = new dsSourceADPCM();
  ASSERT_EQ(a->LoadMem(blob), 1);
  a->Reset();
  Bytes direct = ReadFrames(a, 100, 100);
  ReadFrames(a, 10, 10);
  dsSourceRaw* raw = new dsSourceRaw(a);
  EXPECT_EQ(ReadFrames(raw, 100, 100), direct);
  raw->Release();

  // A source whose length was raised past its item (SetFormat is public)
  // delivers the item, and silence fills the rest of the copy.
  a->SetFormat(22050, 16, 1, 150);
  raw = new dsSourceRaw(a);
  Bytes got = ReadFrames(raw, 150, 150);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 200), direct);
  EXPECT_EQ(Bytes(got.begin() + 200, got.end()), Bytes(100, 0));
  raw->Release();
  a->Release();
  blob->Release();
}

}  // namespace
