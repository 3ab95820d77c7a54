// Every kernel set this processor runs gives the plain arithmetic to the bit,
// over the lengths where vector loops hand over to their tails, on samples at
// odd addresses and with accumulators near their limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MixerTestSupport.h"
#include "SonomixKernels.h"

namespace {

using sonomix_kernels::Table;

// Keeps the baseline, AVX2 and AVX-512 tables in that order, dropping any the processor cannot
// run, so the last entry is the widest runnable set.
std::vector<const Table*> SetsHere() {
  std::vector<const Table*> sets;
  for (const Table* set :
       {sonomix_kernels::BaselineKernels(), sonomix_kernels::Avx2Kernels(), sonomix_kernels::Avx512Kernels()})
    if (sonomix_kernels::ProcessorRuns(set)) sets.push_back(set);
  return sets;
}

// Reference for the output step: an arithmetic shift by 8 floors, so -1 and -256 both give -1
// while -257 gives -2, and the result is clamped to the 16-bit range, so 32768 * 256 becomes
// 32767.
int16_t ClipRef(int64_t value) {
  int64_t s = value >> 8;
  return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

TEST(KernelTest, AddingMatchesThePlainArithmeticForEverySet) {
  enum Shape { kMono, kStereo, kStereoPair, kWide, kMonoDoubled, kStereoDoubled, kWideDoubled };
  struct Case {
    const char* name;
    Shape shape;
    int channels, repeat;
  } cases[] = {
      {"mono", kMono, 1, 1},
      {"stereo", kStereo, 2, 1},
      {"two stereo voices at once", kStereoPair, 2, 1},
      {"three channels", kWide, 3, 1},
      {"six channels", kWide, 6, 1},
      {"22050 mono", kMonoDoubled, 1, 2},
      {"22050 stereo", kStereoDoubled, 2, 2},
      {"22050 five channels", kWideDoubled, 5, 2},
  };
  const int16_t gains[] = {1, 179, 256};
  const std::vector<int16_t> samples = mixertest::Ramp(6 * 80, 7);
  // The second voice of a pair, with the gain that mirrors the first's.
  const std::vector<int16_t> second = mixertest::Ramp(2 * 80, 8);
  for (const Table* set : SetsHere()) {
    SCOPED_TRACE(set->name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (int16_t gain : gains) {
        for (int frames = 0; frames <= 70; ++frames) {
          SCOPED_TRACE(frames);
          // Samples one byte off any even address; accumulators near the
          // top of their range, so a wrong width or sign shows at once.
          std::vector<unsigned char> bytes(2 * samples.size() + 1);
          memcpy(bytes.data() + 1, samples.data(), 2 * samples.size());
          const sonomix_kernels::Sample* in =
              reinterpret_cast<const sonomix_kernels::Sample*>(bytes.data() + 1);
          std::vector<unsigned char> secondBytes(2 * second.size() + 1);
          memcpy(secondBytes.data() + 1, second.data(), 2 * second.size());
          const sonomix_kernels::Sample* in2 =
              reinterpret_cast<const sonomix_kernels::Sample*>(secondBytes.data() + 1);
          // Pair gains always sum to 257: 1 pairs with 256, 179 with 78.
          const int16_t gain2 = static_cast<int16_t>(257 - gain);
          // Doubled shapes write each input frame to two consecutive output frames, so the
          // accumulator spans twice the frames.
          int outFrames = frames * c.repeat;
          // Eight spare slots past the written range catch any kernel that writes beyond its
          // frames.
          std::vector<int32_t> acc(2 * outFrames + 8), want;
          for (size_t i = 0; i < acc.size(); ++i)
            acc[i] = (i % 2 ? 1 : -1) * (2130706432 - 977 * static_cast<int>(i));
          want = acc;
          for (int f = 0; f < frames; ++f) {
            // Only the first two channels reach the output; a mono sample goes to both sides, and
            // any channel past the second is ignored.
            int32_t l = samples[f * c.channels] * gain;
            int32_t r = c.channels == 1 ? l : samples[f * c.channels + 1] * gain;
            for (int k = 0; k < c.repeat; ++k) {
              want[2 * (f * c.repeat + k)] += l;
              want[2 * (f * c.repeat + k) + 1] += r;
            }
            // The second voice of a pair is always stereo and never doubled, so its frames line up
            // one to one.
            if (c.shape == kStereoPair) {
              want[2 * f] += second[2 * f] * gain2;
              want[2 * f + 1] += second[2 * f + 1] * gain2;
            }
          }
          switch (c.shape) {
            case kMono: set->addMono(acc.data(), in, frames, gain); break;
            case kStereo: set->addStereo(acc.data(), in, frames, gain); break;
            case kStereoPair: set->addStereoPair(acc.data(), in, in2, frames, gain, gain2); break;
            case kWide: set->addWide(acc.data(), in, frames, c.channels, gain); break;
            case kMonoDoubled: set->addMonoDoubled(acc.data(), in, frames, gain); break;
            // Both doubled stereo and doubled wide sources go through one kernel that takes the
            // channel count.
            case kStereoDoubled:
            case kWideDoubled: set->addStereoDoubled(acc.data(), in, frames, c.channels, gain); break;
          }
          ASSERT_EQ(acc, want) << "gain " << gain << "; nothing past the frames may change";
        }
      }
    }
  }
}

TEST(KernelTest, ConvertingMatchesThePlainArithmeticForEverySet) {
  // Both clipping edges, values next to them, and the rounding of negatives.
  const int32_t edges[] = {INT32_MIN,
                           INT32_MAX,
                           32767 * 256,
                           32767 * 256 + 255,
                           32768 * 256,
                           -32768 * 256,
                           -32768 * 256 - 1,
                           -1,
                           -256,
                           -257,
                           0,
                           255,
                           256};
  for (const Table* set : SetsHere()) {
    SCOPED_TRACE(set->name);
    for (int samples = 0; samples <= 140; ++samples) {
      SCOPED_TRACE(samples);
      std::vector<int32_t> acc(samples);
      std::vector<int64_t> wide(samples);
      for (int i = 0; i < samples; ++i) {
        // Because 7 and 13 share no factor, every run of 13 samples visits all edges, each time in
        // a shuffled order.
        acc[i] = edges[(i * 7) % 13];
        // Multiples of 2^33 push the 64-bit sum far outside int32, so convertWide must clip from
        // the full width and not from a truncated value.
        wide[i] = (i % 3 == 0 ? -1 : 1) * (static_cast<int64_t>(i) << 33) + edges[i % 13];
      }
      // The 0x5555 fill past the samples shows any write beyond the end.
      std::vector<int16_t> out(samples + 4, 0x5555), want(samples + 4, 0x5555);
      for (int i = 0; i < samples; ++i) want[i] = ClipRef(acc[i]);
      set->convert(out.data(), acc.data(), samples);
      ASSERT_EQ(out, want);
      // The first convert leaves the spare slots untouched, so the same buffer can be checked
      // again after convertWide.
      for (int i = 0; i < samples; ++i) want[i] = ClipRef(wide[i] + acc[i]);
      set->convertWide(out.data(), wide.data(), acc.data(), samples);
      ASSERT_EQ(out, want) << "from the 64-bit sum";
    }
  }
}

TEST(KernelTest, TheSetNamedInTheEnvironmentIsTheOneInUse) {
  // The mixer's tests run once per set by naming it here.
  const char* wanted = getenv("SONOMIX_KERNELS");
  const Table& active = sonomix_kernels::ActiveKernels();
  // With no set named, the active set must be the widest one this processor runs.
  if (wanted == nullptr) {
    EXPECT_EQ(&active, SetsHere().back()) << "the widest set the processor runs";
    return;
  }
  bool runnable = false;
  for (const Table* set : SetsHere()) runnable |= std::string(set->name) == wanted;
  // A named set that this processor cannot run is skipped, not failed, so one test setup can run
  // on any machine.
  if (!runnable) GTEST_SKIP() << "this processor does not run " << wanted;
  EXPECT_EQ(std::string(active.name), wanted);
}

}  // namespace
