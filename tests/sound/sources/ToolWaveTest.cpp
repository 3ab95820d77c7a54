#include <gtest/gtest.h>

#include "SourceFixtures.h"
#include "sonomix/dsSourceWave.h"

using namespace fixtures;

namespace {

// What sox itself decodes from `wav`: its raw frames in the file's own encoding.
Bytes SoxFrames(const std::string& wav, int bits, const std::string& raw) {
  const std::string enc = bits == 8 ? "unsigned-integer" : "signed-integer";
  if (Shell("sox '" + wav + "' -t raw -e " + enc + " -b " + std::to_string(bits) + " -L '" + raw + "'") != 0)
    return Bytes{0xFF};
  return ReadFileBytes(raw);
}

Bytes OurFrames(dsSourceWave* w) {
  w->Reset();
  return ReadFrames(w, w->m_nLength, 1000);
}

// WAVE files written by independent tools (sox; ffmpeg adding "bext" and
// "LIST" chunks in front of the data) play exactly the frames sox decodes
// from them, in memory mode and in file mode.
TEST(ToolWrittenWaves, PlayTheFramesSoxDecodes) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  const bool ffmpeg = HaveTool("ffmpeg");
  TempDir dir;
  int checked = 0;
  for (int bits : {8, 16}) {
    for (int channels : {1, 2}) {
      for (int rate : {22050, 44100, 48000}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit, " + std::to_string(channels) + " ch, " +
                     std::to_string(rate));
        // An odd number of frames, so 8-bit mono data gets a pad byte.
        const int frames = rate / 10 + 1;
        const std::string wav = dir.File("sox.wav");
        ASSERT_EQ(Shell("sox -R -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -n -b " +
                        std::to_string(bits) + " -e " + (bits == 8 ? "unsigned-integer" : "signed-integer") +
                        " -t wavpcm '" + wav + "' synth " + std::to_string(frames) +
                        "s sine 200-9000 brownnoise vol 0.8"),
                  0);
        std::vector<std::string> files = {wav};
        if (ffmpeg) {
          const std::string tagged = dir.File("tagged.wav");
          ASSERT_EQ(Shell("ffmpeg -hide_banner -y -i '" + wav +
                          "' -c copy -metadata title=abcde -metadata artist=xy -write_bext 1 -rf64 never '" +
                          tagged + "'"),
                    0);
          files.push_back(tagged);
        }
        for (const std::string& f : files) {
          const Bytes want = SoxFrames(f, bits, dir.File("out.raw"));
          ASSERT_EQ(want.size(), static_cast<size_t>(frames) * channels * bits / 8) << f;

          dsSourceWave* w = new dsSourceWave();
          ASSERT_EQ(w->Load(f.c_str(), 0, 0), 1) << f;
          EXPECT_EQ(w->m_nFrequency, rate);
          EXPECT_EQ(w->m_nBits, bits);
          EXPECT_EQ(w->m_nChannels, channels);
          EXPECT_EQ(w->m_nLength, frames);
          EXPECT_EQ(OurFrames(w), want) << f << " (file mode)";
          w->Release();

          cvRefPtr* blob = Blob(ReadFileBytes(f));
          w = new dsSourceWave();
          ASSERT_EQ(w->LoadMem(blob), 1) << f;
          EXPECT_EQ(OurFrames(w), want) << f << " (memory mode)";
          w->Release();
          blob->Release();
          ++checked;
        }
      }
    }
  }
  std::printf("checked %d tool-written files\n", checked);
}

}  // namespace
