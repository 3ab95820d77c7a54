#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "MuxSeed.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceMux.h"
#include "sonomix/dsSourceRaw.h"
#include "support/StubSource.h"

using namespace fixtures;

namespace {

// A sub-source whose every frame is its own id, so the output shows which
// sub-source played when.  16-bit mono.
class IdSource : public testsupport::StubSource {
 public:
  IdSource(short id, int frames, int rate = 44100, int bits = 16, int channels = 1) : id_(id) {
    SetFormat(rate, bits, channels, frames);
  }
  void Reset() override {
    dsSource::Reset();
    ++resets;
  }
  void WriteSamples(void* buffer, int frames, int loop) override {
    short* out = static_cast<short*>(buffer);
    int n = std::min(frames, std::max(0, m_nLength - m_nWritten));
    for (int i = 0; i < n; ++i) out[i] = id_;
    Wrote(n);
    Zero(out + n, frames - n);
  }
  int resets = 0;

 private:
  short id_;
};

// A sub-source whose frame at position p is `base + p`, so the output shows
// where each pass of it starts and whether it was rewound.  16-bit mono.
class RampSource : public IdSource {
 public:
  RampSource(short base, int frames) : IdSource(base, frames), base_(base) {}
  void WriteSamples(void* buffer, int frames, int) override {
    short* out = static_cast<short*>(buffer);
    int n = std::min(frames, std::max(0, m_nLength - m_nWritten));
    for (int i = 0; i < n; ++i) out[i] = static_cast<short>(base_ + m_nWritten + i);
    Wrote(n);
    Zero(out + n, frames - n);
  }

 private:
  short base_;
};

dsSourceMux* MuxOf(std::vector<std::pair<dsSource*, int>> subs) {
  dsSourceMux* m = new dsSourceMux();
  for (auto& s : subs) {
    EXPECT_EQ(m->AddSource(s.first, s.second), 1);
    s.first->Release();  // the mux holds the only reference now
  }
  return m;
}

std::vector<short> Play(dsSource* s, int frames, int chunk, int loop) {
  return AsSamples(ReadFrames(s, frames, chunk, loop));
}

// Ids of the runs in `samples`, in order (a run is a stretch of one id).
std::vector<short> Runs(const std::vector<short>& samples, int runLength) {
  std::vector<short> ids;
  for (size_t i = 0; i < samples.size(); i += runLength) ids.push_back(samples[i]);
  return ids;
}

TEST(MuxSource, OneSubSourceRepeatsBackToBack) {
  IdSource* a = new IdSource(1, 10);
  dsSourceMux* m = MuxOf({{a, 1}});
  EXPECT_EQ(m->m_nLength, 0);
  EXPECT_EQ(m->m_nFrameBytes, 2);
  EXPECT_EQ(Play(m, 95, 95, 1), std::vector<short>(95, 1));
  EXPECT_EQ(a->resets, 10);
  EXPECT_EQ(m->m_nWritten, 0);
  EXPECT_EQ(m->m_nZeroed, 0);
  m->Release();
}

// Wherever a request ends relative to a sub-source's end (inside it, exactly
// at it, several ends within one request), looping goes on back to back: one
// sub-source repeats, two alternate.
TEST(MuxSource, LoopingContinuesWhateverTheRequestBoundaries) {
  const int lengths[] = {1, 3, 7, 512, 1000, 1024, 1500};
  const int requests[] = {1, 7, 1024};
  for (int la : lengths) {
    for (int lb : {0, 1, 7, 1024}) {  // 0: a mux of one sub-source
      for (int request : requests) {
        std::vector<short> pass;
        for (int i = 0; i < la; ++i) pass.push_back(static_cast<short>(1 + i));
        for (int i = 0; i < lb; ++i) pass.push_back(static_cast<short>(10001 + i));
        const int total = 3 * static_cast<int>(pass.size()) + 2 * 1024 + 5;
        std::vector<short> want;
        for (int i = 0; i < total; ++i) want.push_back(pass[static_cast<size_t>(i) % pass.size()]);

        std::vector<std::pair<dsSource*, int>> subs = {{new RampSource(1, la), 1}};
        if (lb > 0) subs.push_back({new RampSource(10001, lb), 1});
        dsSourceMux* m = MuxOf(subs);
        ASSERT_EQ(Play(m, total, request, 1), want)
            << "lengths " << la << "+" << lb << ", requests of " << request;
        EXPECT_EQ(m->m_nZeroed, 0);
        m->Release();
      }
    }
  }
}

TEST(MuxSource, TwoSubSourcesAlternateStartingWithTheFirstAfterReset) {
  IdSource* a = new IdSource(1, 4);
  IdSource* b = new IdSource(2, 4);
  dsSourceMux* m = MuxOf({{a, 1}, {b, 1}});
  EXPECT_EQ(Runs(Play(m, 20, 3, 1), 4), (std::vector<short>{1, 2, 1, 2, 1}));
  m->Reset();
  EXPECT_EQ(m->m_nCurrent, -1);
  EXPECT_EQ(Runs(Play(m, 8, 8, 1), 4), (std::vector<short>{1, 2}));
  m->Release();
}

TEST(MuxSource, ThreeOrMoreNeverRepeatAndFollowTheWeights) {
  s_nMuxSeed = 12345;
  std::vector<IdSource*> subs;
  dsSourceMux* m = new dsSourceMux();
  const int weights[] = {1, 2, 5, 0};  // 0 counts as 1
  for (int i = 0; i < 4; ++i) {
    subs.push_back(new IdSource(static_cast<short>(i), 1));
    ASSERT_EQ(m->AddSource(subs.back(), weights[i]), 1);
    subs.back()->Release();
  }
  EXPECT_EQ(m->m_nTotalWeight, 9);
  EXPECT_EQ(m->m_nWeights[3], 1);
  std::vector<short> order = Play(m, 20000, 4096, 1);
  std::map<short, int> count;
  for (size_t i = 0; i < order.size(); ++i) {
    ++count[order[i]];
    if (i > 0) {
      ASSERT_NE(order[i], order[i - 1]) << i;
    }
  }
  // Without repeats the shares are not the raw weights, but the heaviest is
  // played most and the lightest ones least.
  EXPECT_GT(count[2], count[1]);
  EXPECT_GT(count[1], count[0]);
  EXPECT_GT(count[0], 0);
  EXPECT_GT(count[3], 0);
  EXPECT_NE(s_nMuxSeed.load(), 12345u);
  m->Release();
}

// Totals far beyond 65536 still map every draw onto a sub-source.
TEST(MuxSource, HugeWeightsStillChooseEverySubSource) {
  s_nMuxSeed = 99;
  dsSourceMux* m = new dsSourceMux();
  const int weights[] = {INT_MAX / 4, INT_MAX / 4, INT_MAX / 4};
  for (int i = 0; i < 3; ++i) {
    IdSource* s = new IdSource(static_cast<short>(i), 1);
    ASSERT_EQ(m->AddSource(s, weights[i]), 1);
    s->Release();
  }
  // The total must stay countable: a weight that would overflow it is refused.
  IdSource* extra = new IdSource(9, 1);
  EXPECT_EQ(m->AddSource(extra, INT_MAX / 2), 0);
  EXPECT_EQ(m->AddSource(extra, 1), 1);
  extra->Release();
  std::vector<short> order = Play(m, 3000, 3000, 1);
  std::map<short, int> count;
  for (short v : order) ++count[v];
  EXPECT_GT(count[0], 500);
  EXPECT_GT(count[1], 500);
  EXPECT_GT(count[2], 500);
  m->Release();
}

TEST(MuxSource, RefusesWhatItCannotHold) {
  dsSourceMux* m = new dsSourceMux();
  IdSource* first = new IdSource(1, 5, 22050, 16, 2);
  ASSERT_EQ(m->AddSource(first, 1), 1);
  first->Release();
  EXPECT_EQ(m->m_nFrequency, 22050);
  EXPECT_EQ(m->m_nChannels, 2);

  IdSource shared(2, 5, 22050, 16, 2);
  shared.IncRef();  // two holders
  IdSource otherRate(3, 5, 44100, 16, 2), otherBits(4, 5, 22050, 8, 2), otherChannels(5, 5, 22050, 16, 1);
  EXPECT_EQ(m->AddSource(nullptr, 1), 0);
  EXPECT_EQ(m->AddSource(&shared, 1), 0);
  EXPECT_EQ(m->AddSource(&otherRate, 1), 0);
  EXPECT_EQ(m->AddSource(&otherBits, 1), 0);
  EXPECT_EQ(m->AddSource(&otherChannels, 1), 0);
  EXPECT_EQ(m->AddSource(m, 1), 0) << "a mux inside itself";
  EXPECT_EQ(otherRate.m_nRefCount, 1);
  for (int i = 1; i < 16; ++i) {
    IdSource* s = new IdSource(static_cast<short>(10 + i), 5, 22050, 16, 2);
    ASSERT_EQ(m->AddSource(s, -3), 1) << i;
    s->Release();
  }
  IdSource* seventeenth = new IdSource(99, 5, 22050, 16, 2);
  EXPECT_EQ(m->AddSource(seventeenth, 1), 0);
  seventeenth->Release();
  EXPECT_EQ(m->m_nCount, 16);
  EXPECT_EQ(m->m_nTotalWeight, 16);
  EXPECT_EQ(m->Load("x", 0, 0), 0);
  EXPECT_EQ(m->LoadMem(nullptr), 0);
  m->Unload();
  EXPECT_EQ(m->m_nCount, 16);
  m->Release();
}

TEST(MuxSource, WithoutLoopTheEndIsSilenceCountedAsTheMuxsOwn) {
  IdSource* a = new IdSource(7, 100);
  dsSourceMux* m = MuxOf({{a, 1}});
  std::vector<short> got = Play(m, 1024, 1024, 0);
  EXPECT_EQ(std::vector<short>(got.begin(), got.begin() + 100), std::vector<short>(100, 7));
  EXPECT_EQ(std::vector<short>(got.begin() + 100, got.end()), std::vector<short>(924, 0));
  EXPECT_EQ(m->m_nZeroed, 924);
  EXPECT_EQ(Play(m, 10, 10, 0), std::vector<short>(10, 0));

  dsSourceMux* empty = new dsSourceMux();
  empty->SetFormat(44100, 8, 1, 0);
  EXPECT_EQ(ReadFrames(empty, 10, 10, 1), Bytes(10, 0x80));
  empty->Release();
  m->Release();
}

// Sub-sources with nothing to give cannot keep a looping request busy for
// ever: it ends with silence.
TEST(MuxSource, LoopingOverSilentSubSourcesEndsTheRequest) {
  for (int n = 1; n <= 5; ++n) {
    std::vector<std::pair<dsSource*, int>> subs;
    for (int i = 0; i < n; ++i) subs.push_back({new IdSource(static_cast<short>(i + 1), 0), 1});
    dsSourceMux* m = MuxOf(subs);
    EXPECT_EQ(Play(m, 512, 512, 1), std::vector<short>(512, 0)) << n;
    EXPECT_EQ(m->m_nZeroed, 512);
    m->Release();
  }
  // One silent sub-source among sounding ones does not stop the others.
  IdSource* silent = new IdSource(9, 0);
  dsSourceMux* m = MuxOf({{new IdSource(1, 3), 1}, {silent, 1}, {new IdSource(2, 3), 1}});
  std::vector<short> got = Play(m, 300, 300, 1);
  for (short v : got) ASSERT_TRUE(v == 1 || v == 2);
  m->Release();
  // Nor does it when the sounding one ends exactly where requests end.
  for (int request : {1, 4, 7}) {
    dsSourceMux* pair = MuxOf({{new RampSource(1, 4), 1}, {new IdSource(9, 0), 1}});
    std::vector<short> want;
    for (int i = 0; i < 40; ++i) want.push_back(static_cast<short>(1 + i % 4));
    EXPECT_EQ(Play(pair, 40, request, 1), want) << request;
    pair->Release();
  }
}

TEST(MuxSource, NestsInsideAnotherMuxAndIntoADecodedCopy) {
  dsSourceMux* inner = MuxOf({{new IdSource(1, 3), 1}, {new IdSource(2, 2), 1}});
  EXPECT_EQ(inner->m_nRefCount, 1);
  dsSourceMux* outer = MuxOf({{inner, 1}});
  // The inner mux plays one sub-source per selection (without loop) and then
  // reports its end through the silence it counts.
  EXPECT_EQ(Play(outer, 10, 4, 1), (std::vector<short>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(inner->AddSource(outer, 1), 0) << "a cycle";
  outer->Release();

  dsSourceMux* m = MuxOf({{new IdSource(1, 3), 1}});
  dsSourceRaw* copy = new dsSourceRaw(m);
  EXPECT_EQ(copy->m_nLength, 0);
  EXPECT_EQ(m->m_nCurrent, -1) << "an empty read chooses nothing";
  copy->Release();
  m->Release();
}

}  // namespace
