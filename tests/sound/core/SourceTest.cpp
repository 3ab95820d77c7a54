/*
 * Tests dsSource's base behaviour through ProbeSource, a StubSource that records its destruction.
 * SetFormat derives the frame size and replaces frequency and length without touching the
 * counters. Zero writes silence and counts frames, PercentDone reports progress, and the last
 * Release destroys the source.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sonomix/dsSource.h"
#include "support/StubSource.h"

namespace {

// The smallest concrete source: tracks its own destruction.
class ProbeSource : public testsupport::StubSource {
 public:
  explicit ProbeSource(bool* destroyed) : destroyed_(destroyed) {}
  ~ProbeSource() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(Source, FrameSizeFollowsFormat) {
  bool destroyed = false;
  ProbeSource s(&destroyed);
  struct Case {
    int bits, channels, frameBytes;
  } cases[] = {{16, 2, 4}, {8, 1, 1}, {16, 1, 2}, {8, 2, 2}, {4, 2, 0}, {24, 2, 6}};
  for (const Case& c : cases) {
    s.SetFormat(44100, c.bits, c.channels, 10);
    EXPECT_EQ(s.m_nFrameBytes, c.frameBytes) << c.bits << " bits, " << c.channels << " channels";
  }
  s.m_nWritten = 7;
  s.SetFormat(22050, 8, 1, 99);
  EXPECT_EQ(s.m_nWritten, 7) << "SetFormat must not touch the counters";
  EXPECT_EQ(s.m_nFrequency, 22050);
  EXPECT_EQ(s.m_nLength, 99);
}

TEST(Source, ZeroFillsSilenceOfTheSampleWidthAndCounts) {
  bool destroyed = false;
  ProbeSource s(&destroyed);
  std::vector<unsigned char> buf(16, 0x55);

  s.SetFormat(22050, 8, 1, 100);
  // 8-bit samples are unsigned, so silence is 0x80, while 16-bit silence is zero bytes. Only
  // frames × frame bytes are touched: 4 bytes here, 12 for 3 stereo 16-bit frames.
  s.Zero(buf.data(), 4);
  EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + 4), std::vector<unsigned char>(4, 0x80));
  EXPECT_EQ(buf[4], 0x55) << "wrote past the frames asked for";

  buf.assign(16, 0x55);
  s.SetFormat(44100, 16, 2, 100);
  s.Zero(buf.data(), 3);
  EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + 12), std::vector<unsigned char>(12, 0));
  EXPECT_EQ(buf[12], 0x55);

  // A null buffer writes nothing but still adds its frames to m_nZeroed, giving 4 + 3 + 10.
  s.Zero(nullptr, 10);
  EXPECT_EQ(s.m_nZeroed, 4 + 3 + 10);
}

TEST(Source, PercentDone) {
  bool destroyed = false;
  ProbeSource s(&destroyed);
  struct Case {
    int length, written, percent;
  } cases[] = {
      {200, 50, 25},
      {200, 200, 0},
      {200, 250, 0},
      {0, 0, 0},
      {-5, 1, 0},
      {3, 1, 33},
      // Well past where a 32-bit product of written x 100 overflows.
      {2000000000, 1000000000, 50},
      {100000000, 99999999, 99},
  };
  // Percent is written × 100 / length, truncated, so 1 of 3 is 33. A finished, overrun, zero or
  // negative length gives 0, and 1000000000 of 2000000000 must give 50 without a 32-bit overflow.
  for (const Case& c : cases) {
    s.SetFormat(44100, 16, 2, c.length);
    s.m_nWritten = c.written;
    EXPECT_EQ(s.PercentDone(), c.percent) << c.written << " of " << c.length;
  }
}

TEST(Source, ResetClearsCountersAndBaseRefusesSubSources) {
  bool destroyed = false;
  ProbeSource s(&destroyed);
  s.SetFormat(44100, 16, 2, 10);
  s.Wrote(5);
  s.Zero(nullptr, 3);
  EXPECT_EQ(s.m_nWritten, 5);
  s.Reset();
  EXPECT_EQ(s.m_nWritten, 0);
  EXPECT_EQ(s.m_nZeroed, 0);
  // The base class takes no sub-sources, so AddSource returns 0.
  EXPECT_EQ(s.AddSource(&s, 1), 0);
  s.SetShouldCopy(1);
  EXPECT_EQ(s.m_bShouldCopy, 1);
}

TEST(Source, LastReleaseDestroys) {
  bool destroyed = false;
  dsSource* s = new ProbeSource(&destroyed);
  EXPECT_EQ(s->m_nRefCount, 1);
  s->IncRef();
  s->Release();
  EXPECT_FALSE(destroyed);
  s->Release();
  EXPECT_TRUE(destroyed);
}

}  // namespace
