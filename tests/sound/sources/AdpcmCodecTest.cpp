/*
 * Exercises the ADPCM coder and decoder functions directly, with codes packed two per byte, high
 * nibble first. Encode and Decode wrap whole buffers, each starting from a zeroed AdpcmState,
 * while other tests drive the functions one sample at a time or in pieces, carrying the state
 * along. The tests check that encoder and decoder keep identical state, that the decoder agrees
 * with a reference decoder from several start states, clamping at the 16-bit rails and in the step
 * index, odd and empty counts, SNR floors, and a bit-for-bit match with ffmpeg when it is
 * installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/AdpcmReference.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceADPCM.h"

using namespace fixtures;

namespace {

// The sweep is exponential, f = f0·(f1/f0)^(i/n), with the phase accumulated so the frequency
// changes without jumps; at i = n/2 a 50→15000 Hz sweep is at 50·√300 ≈ 866 Hz.
std::vector<short> SineSweep(int n, double f0, double f1, double amplitude, int rate = 44100) {
  std::vector<short> s(n);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    double f = f0 * std::pow(f1 / f0, static_cast<double>(i) / n);
    phase += 2 * M_PI * f / rate;
    s[i] = static_cast<short>(std::lround(amplitude * 32767 * std::sin(phase)));
  }
  return s;
}

// Sigma is a third of the requested amplitude, so about three sigma reaches it; the rarer larger
// draws are clamped to the short range.
std::vector<short> Noise(int n, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, amplitude * 32767 / 3);
  std::vector<short> s(n);
  for (short& v : s) v = static_cast<short>(std::max(-32768.0, std::min(32767.0, std::round(g(rng)))));
  return s;
}

Bytes Encode(std::vector<short> pcm) {
  // Two codes per byte, rounded up: 3 samples need 2 bytes.
  Bytes codes((pcm.size() + 1) / 2);
  AdpcmState st{};
  adpcm_coder(pcm.data(), reinterpret_cast<char*>(codes.data()), static_cast<int>(pcm.size()), &st);
  return codes;
}

std::vector<short> Decode(Bytes codes, int count) {
  std::vector<short> out(count);
  AdpcmState st{};
  adpcm_decoder(reinterpret_cast<char*>(codes.data()), out.data(), count, &st);
  return out;
}

double SnrDb(const std::vector<short>& ref, const std::vector<short>& got) {
  double sig = 0, err = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    sig += static_cast<double>(ref[i]) * ref[i];
    double d = static_cast<double>(ref[i]) - got[i];
    err += d * d;
  }
  // Identical inputs give err = 0 and therefore an infinite result.
  return 10 * std::log10(sig / err);
}

TEST(AdpcmCodec, EncoderAndDecoderTrackTheSameState) {
  std::vector<short> pcm = SineSweep(5000, 50, 15000, 0.9);
  const std::vector<short> noise = Noise(3000, 1.0, 7);
  pcm.insert(pcm.end(), noise.begin(), noise.end());
  AdpcmState enc{}, dec{};
  for (size_t i = 0; i < pcm.size(); ++i) {
    char code = 0;
    adpcm_coder(&pcm[i], &code, 1, &enc);
    // A single code goes into the high nibble, and the low nibble is left at zero.
    EXPECT_EQ(code & 0x0F, 0) << "a lone code goes into the high nibble";
    short out = 0;
    adpcm_decoder(&code, &out, 1, &dec);
    // m_nLastSample is the reconstruction the encoder predicts from, so each decoded sample must
    // equal it exactly.
    ASSERT_EQ(out, enc.m_nLastSample) << i;
    ASSERT_EQ(dec.m_nLastSample, enc.m_nLastSample) << i;
    ASSERT_EQ(dec.m_nIndex, enc.m_nIndex) << i;
  }
}

TEST(AdpcmCodec, DecoderMatchesThePlainAlgorithmFromAnyState) {
  std::mt19937 rng(42);
  Bytes codes(4096);
  for (auto& b : codes) b = static_cast<unsigned char>(rng());
  // Long runs of the largest codes drive the prediction into both rails.
  std::fill(codes.begin() + 1000, codes.begin() + 1300, 0x77);
  std::fill(codes.begin() + 2000, codes.begin() + 2300, 0xFF);
  const struct {
    short pred;
    signed char index;
  } starts[] = {{0, 0}, {32767, 88}, {-32768, 88}, {1234, 40}, {-5, 1}};
  // Each start, including both rails at the top index 88, is decoded separately against its own
  // reference state.
  for (const auto& start : starts) {
    AdpcmState st{start.pred, start.index};
    adpcm_reference::State ref{start.pred, start.index};
    std::vector<short> want = adpcm_reference::Decode(codes.data(), 8192, ref);
    std::vector<short> got(8192);
    // In pieces of varying even length, each continuing from the last state.
    int done = 0, piece = 2;
    while (done < 8192) {
      int n = std::min(piece, 8192 - done);
      // piece stays even (2, 8, 26, 80, 242, 728, 190, …, since 3·even mod 998 is even), so done
      // is always even and done / 2 is an exact byte offset.
      adpcm_decoder(reinterpret_cast<char*>(codes.data() + done / 2), got.data() + done, n, &st);
      done += n;
      piece = piece * 3 % 998 + 2;
    }
    EXPECT_EQ(got, want) << start.pred << "/" << int(start.index);
    EXPECT_EQ(st.m_nLastSample, ref.pred);
    EXPECT_EQ(st.m_nIndex, ref.index);
  }
}

TEST(AdpcmCodec, ClampsAtTheRailsAndKeepsTheStepIndexInRange) {
  Bytes up(200, 0x77), down(200, 0xFF);
  std::vector<short> top = Decode(up, 400);
  // 400 samples of the largest positive code reach 32767 and stay there, without wrapping to
  // negative values.
  EXPECT_EQ(top.back(), 32767);
  EXPECT_EQ(*std::max_element(top.begin(), top.end()), 32767);
  std::vector<short> bottom = Decode(down, 400);
  EXPECT_EQ(bottom.back(), -32768);

  AdpcmState st{};
  std::vector<short> square;
  // A square wave between the rails with a period of 14 samples drives the step index as hard as
  // possible in both directions.
  for (int i = 0; i < 2000; ++i) square.push_back((i / 7) & 1 ? 32767 : -32768);
  for (short v : square) {
    char code;
    adpcm_coder(&v, &code, 1, &st);
    ASSERT_GE(st.m_nIndex, 0);
    ASSERT_LE(st.m_nIndex, 88);
  }
  // A corrupt state from a caller cannot index outside the tables.
  AdpcmState wild{0, 127};
  char code = 0x10;
  short out;
  adpcm_decoder(&code, &out, 1, &wild);
  // Index 127 is clamped to 88, where the step is 32767; code 1 adds step/8 + step/4 = 4095 + 8191
  // = 12286, and its index change of −1 leaves 87.
  EXPECT_EQ(out, 32767 / 8 + 32767 / 4);
  EXPECT_EQ(wild.m_nIndex, 87);
}

TEST(AdpcmCodec, OddCountsLeaveTheLastLowNibbleZeroAndEmptyCountsWriteNothing) {
  std::vector<short> pcm = {1000, -2000, 3000};
  char out[3] = {0x55, 0x55, 0x55};
  AdpcmState st{};
  adpcm_coder(pcm.data(), out, 3, &st);
  // Three samples fill two bytes: the second byte's low nibble is zero, and the third byte is
  // never written.
  EXPECT_EQ(out[1] & 0x0F, 0);
  EXPECT_EQ(out[2], 0x55);
  AdpcmState before = st;
  // Zero and negative counts must write nothing and leave the state unchanged.
  adpcm_coder(pcm.data(), out + 2, 0, &st);
  adpcm_coder(pcm.data(), out + 2, -4, &st);
  short sink[2] = {7, 7};
  adpcm_decoder(out, sink, 0, &st);
  EXPECT_EQ(out[2], 0x55);
  EXPECT_EQ(sink[0], 7);
  EXPECT_EQ(st.m_nLastSample, before.m_nLastSample);
  EXPECT_EQ(st.m_nIndex, before.m_nIndex);
}

// 4-bit IMA ADPCM keeps a tone about 30 dB above its quantisation noise and
// gaussian noise about 14 dB; these floors sit a little below what
// this codec measures (printed) so that a wrong table or rounding fails.
TEST(AdpcmCodec, ReachesTheQualityOfImaAdpcm) {
  const struct {
    const char* name;
    std::vector<short> pcm;
    double floorDb;
  } cases[] = {
      {"sine sweep 20 Hz - 20 kHz, -6 dBFS", SineSweep(441000, 20, 20000, 0.5), 23.0},
      {"sine sweep 50 Hz - 5 kHz, -1 dBFS", SineSweep(441000, 50, 5000, 0.9), 32.0},
      {"gaussian noise", Noise(441000, 0.5, 3), 13.0},
  };
  for (const auto& c : cases) {
    // Every case starts from the zero state on both sides, so the SNR covers the whole signal,
    // including the start-up error.
    std::vector<short> got = Decode(Encode(c.pcm), static_cast<int>(c.pcm.size()));
    double snr = SnrDb(c.pcm, got);
    std::printf("SNR %-40s %.2f dB\n", c.name, snr);
    EXPECT_GE(snr, c.floorDb) << c.name;
  }
}

// An independent decoder: ffmpeg's adpcm_ima_ssi reads the same code stream
// (IMA, high nibble first, one running state from zero, no blocks) from the
// small KVAG container.  A stereo item's stream is one interleaved stream
// with one state, so it is handed over as a mono stream of twice the codes.
TEST(AdpcmCodec, MatchesAnIndependentDecoderBitForBit) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  std::vector<short> pcm = SineSweep(60000, 30, 18000, 0.95);
  const std::vector<short> noise = Noise(40001, 1.0, 11);
  pcm.insert(pcm.end(), noise.begin(), noise.end());
  for (size_t i = 0; i < 300; ++i) pcm.push_back(i & 1 ? 32767 : -32768);
  // Pads the input to an even number of samples, so the container holds only whole code bytes.
  if (pcm.size() & 1) pcm.push_back(0);  // the container counts whole bytes
  const Bytes codes = Encode(pcm);

  // The header is the magic, a 32-bit byte count of the codes, a 32-bit rate and a zero 16-bit
  // field; the codes follow it directly.
  Bytes kvag = {'K', 'V', 'A', 'G'};
  Put32(kvag, static_cast<uint32_t>(codes.size()));
  Put32(kvag, 44100);
  Put16(kvag, 0);
  kvag.insert(kvag.end(), codes.begin(), codes.end());
  WriteFile(dir.File("in.vag"), kvag);
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f kvag -i '" + dir.File("in.vag") +
                          "' -f s16le -acodec pcm_s16le '" + dir.File("out.raw") + "'";
  ASSERT_EQ(Shell(cmd), 0) << cmd;
  const std::vector<short> theirs = AsSamples(ReadFileBytes(dir.File("out.raw")));
  const std::vector<short> ours = Decode(codes, static_cast<int>(pcm.size()));
  ASSERT_EQ(theirs.size(), ours.size());
  size_t firstDiff = 0;
  while (firstDiff < ours.size() && ours[firstDiff] == theirs[firstDiff]) ++firstDiff;
  EXPECT_EQ(firstDiff, ours.size()) << "first difference at sample " << firstDiff;
}

}  // namespace
