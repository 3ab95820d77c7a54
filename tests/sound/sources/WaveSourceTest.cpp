#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "../../support/NonRegularPaths.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceWave.h"

using namespace fixtures;

namespace {

// Loads `bytes` in memory mode and, written to a file, in file mode, and
// runs `check` on each loaded source.
template <typename Check>
void InBothModes(const Bytes& bytes, Check check) {
  TempDir dir;
  const std::string path = dir.File("s.wav");
  WriteFile(path, bytes);
  {
    SCOPED_TRACE("memory mode");
    cvRefPtr* blob = Blob(bytes);
    dsSourceWave* w = new dsSourceWave();
    ASSERT_EQ(w->LoadMem(blob), 1);
    check(w);
    w->Release();
    blob->Release();
  }
  {
    SCOPED_TRACE("file mode");
    dsSourceWave* w = new dsSourceWave();
    ASSERT_EQ(w->Load(path.c_str(), 0, 0), 1);
    check(w);
    w->Release();
  }
}

int LoadMemResult(const Bytes& bytes) {
  cvRefPtr* blob = Blob(bytes);
  dsSourceWave* w = new dsSourceWave();
  int r = w->LoadMem(blob);
  w->Release();
  EXPECT_EQ(blob->m_nRefCount, 1);
  blob->Release();
  return r;
}

const Bytes kData4000 = Pattern(4000);

TEST(WaveSource, CanonicalFileLoadsWithFormatLengthAndPosition) {
  InBothModes(Wave(2, 44100, 16, kData4000), [](dsSourceWave* w) {
    EXPECT_EQ(w->m_nFrequency, 44100);
    EXPECT_EQ(w->m_nBits, 16);
    EXPECT_EQ(w->m_nChannels, 2);
    EXPECT_EQ(w->m_nLength, 1000);
    EXPECT_EQ(w->m_nFrameBytes, 4);
    EXPECT_EQ(w->m_nDataOffset, 44);
    EXPECT_EQ(w->m_nDataSize, 4000);
    EXPECT_EQ(w->GetCurrentPos(), 44);
  });
}

TEST(WaveSource, RequestPastTheEndPadsWithSilenceOrWrapsWhenLooping) {
  InBothModes(Wave(2, 44100, 16, kData4000), [](dsSourceWave* w) {
    Bytes expectPlain(kData4000);
    expectPlain.resize(4096, 0);
    w->Reset();
    EXPECT_EQ(ReadFrames(w, 1024, 1024, 0), expectPlain);
    EXPECT_EQ(w->m_nWritten, 1000);
    EXPECT_EQ(w->m_nZeroed, 24);

    Bytes expectLoop(kData4000);
    expectLoop.insert(expectLoop.end(), kData4000.begin(), kData4000.begin() + 96);
    w->Reset();
    EXPECT_EQ(ReadFrames(w, 1024, 1024, 1), expectLoop);
    EXPECT_EQ(w->m_nWritten, 24);
    EXPECT_EQ(w->m_nZeroed, 0);

    // A loop far shorter than the request repeats as often as it needs.
    w->Reset();
    Bytes many = ReadFrames(w, 3500, 3500, 1);
    for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i], kData4000[i % 4000]) << i;
  });
}

TEST(WaveSource, ExtraChunksAndLongFmtAreSkippedWithTheirPadBytes) {
  const Bytes data = Pattern(6);
  const Bytes bytes = Riff({{"JUNK", Pattern(7, 3)},
                            {"fmt ", FmtPayload(1, 22050, 16, 1, 2)},
                            {"LIST", Pattern(13, 4)},
                            {"odd ", Pattern(1, 5)},
                            {"data", data}});
  InBothModes(bytes, [&](dsSourceWave* w) {
    EXPECT_EQ(w->m_nFrequency, 22050);
    EXPECT_EQ(w->m_nLength, 3);
    w->Reset();
    EXPECT_EQ(ReadFrames(w, 3, 3), data);
  });
}

TEST(WaveSource, OddDataChunkEndsBeforeItsPadByte) {
  const Bytes data = {0x10, 0x20, 0x30};
  InBothModes(Wave(1, 8000, 8, data), [&](dsSourceWave* w) {
    EXPECT_EQ(w->m_nLength, 3);
    w->Reset();
    EXPECT_EQ(ReadFrames(w, 5, 5), (Bytes{0x10, 0x20, 0x30, 0x80, 0x80}));
    EXPECT_EQ(w->m_nZeroed, 2);
  });
}

// A data size that is not a whole number of frames: only whole frames are
// delivered, and the block stays aligned when looping.
TEST(WaveSource, TrailingPartialFrameIsNeverDelivered) {
  const Bytes data = Pattern(4 * 5 + 2);
  InBothModes(Wave(2, 44100, 16, data), [&](dsSourceWave* w) {
    EXPECT_EQ(w->m_nLength, 5);
    w->Reset();
    Bytes got = ReadFrames(w, 12, 12, 1);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], data[i % 20]) << i;
    w->Reset();
    Bytes plain = ReadFrames(w, 7, 7, 0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 20, data.begin()));
    EXPECT_EQ(Bytes(plain.begin() + 20, plain.end()), Bytes(8, 0));
  });
}

TEST(WaveSource, RefusesWhatItCannotPlay) {
  const Bytes fmt = FmtPayload(2, 44100, 16);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes rifx = Wave(2, 44100, 16, kData4000);
  memcpy(rifx.data(), "RIFX", 4);
  Bytes notWave = Wave(2, 44100, 16, kData4000);
  memcpy(notWave.data() + 8, "AVI ", 4);
  Bytes dataTooLong = Wave(2, 44100, 16, kData4000);
  dataTooLong.resize(dataTooLong.size() - 1);
  Bytes hugeChunk = Riff({{"fmt ", fmt}, {"data", Pattern(8)}});
  hugeChunk[40] = hugeChunk[41] = hugeChunk[42] = hugeChunk[43] = 0xFF;
  Bytes hugeSkip = Riff({{"LIST", Pattern(8)}, {"fmt ", fmt}, {"data", Pattern(8)}});
  hugeSkip[16] = 0xFF, hugeSkip[17] = 0xFF, hugeSkip[18] = 0xFF, hugeSkip[19] = 0x7F;
  // Its pad byte would complete the fields, but a pad byte holds nothing.
  Bytes fmt15 = Riff({{"fmt ", Bytes(fmt.begin(), fmt.begin() + 15)}, {"data", Pattern(8)}});
  fmt15[12 + 8 + 15] = fmt[15];
  const Case cases[] = {
      {"float samples", Riff({{"fmt ", FmtPayload(2, 44100, 32, 3)}, {"data", Pattern(8)}})},
      {"big-endian RIFX", rifx},
      {"form is not WAVE", notWave},
      {"no data chunk", Riff({{"fmt ", fmt}, {"LIST", Pattern(4)}})},
      {"no fmt chunk", Riff({{"data", Pattern(8)}})},
      {"data before fmt only", Riff({{"data", Pattern(8)}, {"fmt ", fmt}})},
      {"short fmt chunk", Riff({{"fmt ", Bytes(fmt.begin(), fmt.begin() + 14)}, {"data", Pattern(8)}})},
      {"fmt chunk of 15 bytes", fmt15},
      {"zero channels", Riff({{"fmt ", FmtPayload(0, 44100, 16)}, {"data", Pattern(8)}})},
      {"negative channels", Riff({{"fmt ", FmtPayload(0xFFFE, 44100, 16)}, {"data", Pattern(8)}})},
      {"4-bit samples", Riff({{"fmt ", FmtPayload(1, 44100, 4)}, {"data", Pattern(8)}})},
      {"data ends past the item", dataTooLong},
      {"data size of 4 GiB - 1", hugeChunk},
      {"chunk skip past 2 GiB", hugeSkip},
      {"empty", Bytes()},
      {"header only", Bytes{'R', 'I', 'F', 'F'}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(LoadMemResult(c.bytes), 0) << c.name;
    // In file mode too: no size read from the file is trusted.
    WriteFile(dir.File("bad.wav"), c.bytes);
    dsSourceWave* w = new dsSourceWave();
    EXPECT_EQ(w->Load(dir.File("bad.wav").c_str(), 0, 0), 0) << c.name;
    EXPECT_EQ(w->m_pFile, nullptr);
    w->Release();
  }
}

// Writers that cannot seek back leave any value in the RIFF size (a pipe
// gets 0xFFFFFFFF); nothing else in the file depends on it.
TEST(WaveSource, AnyRiffSizeIsAccepted) {
  for (uint32_t riffSize : {0u, 4u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(riffSize);
    Bytes bytes = Wave(2, 44100, 16, kData4000);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<unsigned char>(riffSize >> (8 * i));
    InBothModes(bytes, [](dsSourceWave* w) {
      EXPECT_EQ(w->m_nLength, 1000);
      w->Reset();
      EXPECT_EQ(ReadFrames(w, 1000, 1000), kData4000);
    });
    // Inside a larger file the item's own bounds still hold every chunk.
    TempDir dir;
    Bytes file = Pattern(100, 3);
    file.insert(file.end(), bytes.begin(), bytes.end());
    WriteFile(dir.File("pack"), file);
    dsSourceWave* w = new dsSourceWave();
    EXPECT_EQ(w->Load(dir.File("pack").c_str(), 100, static_cast<int>(bytes.size())), 1);
    EXPECT_EQ(w->Load(dir.File("pack").c_str(), 100, static_cast<int>(bytes.size()) - 1), 0);
    w->Release();
  }
}

// Every prefix of a valid image either fails or, once the data chunk is
// whole, loads: no reader runs past the end of the item.
TEST(WaveSource, EveryTruncationIsRefusedCleanly) {
  const Bytes full =
      Riff({{"LIST", Pattern(5)}, {"fmt ", FmtPayload(1, 8000, 8, 1, 2)}, {"data", Pattern(9)}});
  for (size_t n = 0; n < full.size(); ++n) {
    // A truncated copy in a buffer of exactly n bytes, so ASan sees any overrun.
    unsigned char* exact = static_cast<unsigned char*>(malloc(n ? n : 1));
    std::copy(full.begin(), full.begin() + n, exact);
    cvRefPtr* blob = new cvRefPtr(exact, static_cast<int>(n), 1, 1);
    dsSourceWave* w = new dsSourceWave();
    const bool dataWhole = n >= full.size() - 1;  // the pad byte is not needed
    EXPECT_EQ(w->LoadMem(blob), dataWhole ? 1 : 0) << n;
    w->Release();
    blob->Release();
  }
}

TEST(WaveSource, LoadsAnItemInsideALargerFile) {
  TempDir dir;
  const Bytes item = Wave(1, 22050, 16, Pattern(200));
  Bytes file = Pattern(1000, 7);
  file.insert(file.end(), item.begin(), item.end());
  file.resize(1000 + 5000, 0x55);
  WriteFile(dir.File("pack"), file);

  dsSourceWave* w = new dsSourceWave();
  ASSERT_EQ(w->Load(dir.File("pack").c_str(), 1000, 5000), 1);
  EXPECT_EQ(w->m_nLength, 100);
  EXPECT_EQ(w->m_nDataOffset, 1044);
  EXPECT_EQ(w->GetCurrentPos(), 1044);
  w->Reset();
  EXPECT_EQ(ReadFrames(w, 100, 7), Pattern(200));
  // The item must hold the whole data chunk.
  EXPECT_EQ(w->Load(dir.File("pack").c_str(), 1000, 243), 0);
  EXPECT_EQ(w->Load(dir.File("pack").c_str(), 1000, 244), 1);
  // A length of 0 means the whole file from its start, whose first bytes are
  // not a WAVE header.
  EXPECT_EQ(w->Load(dir.File("pack").c_str(), 1000, 0), 0);
  EXPECT_EQ(w->Load(dir.File("pack").c_str(), -1, 5000), 0);
  EXPECT_EQ(w->Load(dir.File("missing").c_str(), 0, 0), 0);
  EXPECT_EQ(w->m_pFile, nullptr);
  w->Release();

  WriteFile(dir.File("whole.wav"), item);
  w = new dsSourceWave();
  EXPECT_EQ(w->Load(dir.File("whole.wav").c_str(), 1000, 0), 1);
  w->Release();
}

TEST(WaveSource, BlobReferenceIsHeldWhileLoadedAndDroppedOnce) {
  cvRefPtr* blob = Blob(Wave(1, 44100, 16, Pattern(10)));
  dsSourceWave* w = new dsSourceWave();
  EXPECT_EQ(w->m_bShouldCopy, 0);
  ASSERT_EQ(w->LoadMem(blob), 1);
  EXPECT_EQ(blob->m_nRefCount, 2);
  EXPECT_EQ(w->m_bShouldCopy, 1);
  w->Unload();
  EXPECT_EQ(blob->m_nRefCount, 1);
  EXPECT_EQ(w->m_bShouldCopy, 1);
  EXPECT_EQ(w->GetCurrentPos(), 0);
  Bytes silence = ReadFrames(w, 4, 4);
  EXPECT_EQ(silence, Bytes(8, 0));
  w->Release();
  EXPECT_EQ(blob->m_nRefCount, 1);

  // A failed reload leaves nothing loaded and the earlier blob released.
  w = new dsSourceWave();
  ASSERT_EQ(w->LoadMem(blob), 1);
  cvRefPtr* bad = Blob(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});
  EXPECT_EQ(w->LoadMem(bad), 0);
  EXPECT_EQ(blob->m_nRefCount, 1);
  EXPECT_EQ(bad->m_nRefCount, 1);
  EXPECT_EQ(w->LoadMem(nullptr), 0);
  w->Release();
  bad->Release();
  blob->Release();
}

// A file that is shorter than its header says, or fails mid-data: whatever
// was read is delivered, the rest of the block is silence counted as such,
// and no byte of the caller's buffer is left stale.
TEST(WaveSource, ReadFailureMidDataFillsTheRestWithSilence) {
  TempDir dir;
  const std::string path = dir.File("t.wav");
  const Bytes data = Pattern(40000);
  const Bytes whole = Wave(2, 44100, 16, data);
  for (int loop = 0; loop <= 1; ++loop) {
    WriteFile(path, whole);
    dsSourceWave* w = new dsSourceWave();
    ASSERT_EQ(w->Load(path.c_str(), 0, 0), 1);
    w->Reset();
    // Past anything the stream may have buffered while the header was read.
    ASSERT_EQ(ReadFrames(w, 2000, 2000, loop), Bytes(data.begin(), data.begin() + 8000));
    // 401.5 frames of data remain in the file.
    ASSERT_EQ(truncate(path.c_str(), 44 + 8000 + 1606), 0);
    Bytes got = ReadFrames(w, 1024, 1024, loop);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1604, data.begin() + 8000)) << loop;
    EXPECT_EQ(Bytes(got.begin() + 1604, got.end()), Bytes(4096 - 1604, 0)) << loop;
    EXPECT_EQ(w->m_nWritten, 2401);
    EXPECT_EQ(w->m_nZeroed, 1024 - 401);
    // The read position stays on a frame boundary: when the bytes come back,
    // play resumes exactly at the next frame.
    WriteFile(path, whole);
    got = ReadFrames(w, 10, 10, loop);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 8000 + 1604)) << loop;
    w->Release();
  }
  // An item declared longer than the file behaves the same from the start.
  WriteFile(path, Bytes(whole.begin(), whole.begin() + 44 + 400));
  dsSourceWave* w = new dsSourceWave();
  ASSERT_EQ(w->Load(path.c_str(), 0, 1 << 20), 1);
  w->Reset();
  Bytes got = ReadFrames(w, 200, 200, 1);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 400, data.begin()));
  EXPECT_EQ(Bytes(got.begin() + 400, got.end()), Bytes(400, 0));
  EXPECT_EQ(w->m_nZeroed, 100);
  w->Release();
}

TEST(WaveSource, LoopingOverEmptyDataEndsWithSilence) {
  InBothModes(Wave(1, 44100, 8, Bytes()), [](dsSourceWave* w) {
    EXPECT_EQ(w->m_nLength, 0);
    w->Reset();
    EXPECT_EQ(ReadFrames(w, 64, 64, 1), Bytes(64, 0x80));
    EXPECT_EQ(w->m_nZeroed, 64);
    EXPECT_EQ(w->m_nWritten, 0);
  });
}

// Neither file source waits on a FIFO or takes a device or a folder for a
// sound file; nor does the mixer's one-call loader, which looks at the first
// byte before choosing between them.
TEST(FileSources, RefuseWhatIsNotARegularFileAtOnce) {
  TempDir dir;
  const std::vector<nonregular::Path> paths = nonregular::MakePaths(dir.path());
  ASSERT_FALSE(paths.empty());
  const std::string& fifo = paths[0].path;
  for (const nonregular::Path& p : paths) {
    for (int offset : {0, 4}) {
      SCOPED_TRACE(std::string(p.what) + ", offset " + std::to_string(offset));
      dsSourceWave* w = new dsSourceWave();
      int loaded = -1;
      EXPECT_TRUE(
          nonregular::ReturnsWithoutBlocking([&] { loaded = w->Load(p.path.c_str(), offset, 0); }, fifo));
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(w->m_pFile, nullptr);
      w->Release();

      dsSourceADPCM* a = new dsSourceADPCM();
      loaded = -1;
      EXPECT_TRUE(
          nonregular::ReturnsWithoutBlocking([&] { loaded = a->Load(p.path.c_str(), offset, 64); }, fifo));
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(a->m_pMem, nullptr);
      a->Release();
    }
  }
}

TEST(WaveSource, HeaderReadersRespectTheItemEnd) {
  const Bytes bytes = {'a', 'b', 'c', 'd', 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 9};
  cvRefPtr* blob = Blob(bytes);
  dsSourceWave w;
  w.m_pBegin = w.m_pCur = blob->m_pData;
  w.m_nLimit = static_cast<int>(bytes.size());
  char tag[4];
  int l = 0;
  short s = 0;
  EXPECT_EQ(w.ReadTag(tag), 1);
  EXPECT_EQ(memcmp(tag, "abcd", 4), 0);
  EXPECT_EQ(w.ReadSwappedLong(&l), 1);
  EXPECT_EQ(l, 0x12345678);
  EXPECT_EQ(w.ReadSwappedWord(&s), 1);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(w.ReadSwappedWord(&s), 0);
  EXPECT_EQ(w.Toss(2), 0);
  EXPECT_EQ(w.Toss(-1), 0);
  EXPECT_EQ(w.Toss(0), 1);
  EXPECT_EQ(w.Toss(1), 1);
  EXPECT_EQ(w.GetCurrentPos(), 11);
  memcpy(w.m_Tag, "data", 4);
  EXPECT_EQ(w.CheckTag("data"), 1);
  EXPECT_EQ(w.CheckTag("fmt "), 0);
  w.m_pBegin = w.m_pCur = nullptr;  // the blob is not the source's
  blob->Release();
}

}  // namespace
