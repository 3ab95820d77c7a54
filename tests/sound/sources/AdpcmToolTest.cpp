#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>

#include "SourceFixtures.h"
#include "sonomix/dsSourceADPCM.h"

using namespace fixtures;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr
};

Result Tool(const std::string& args) {
  const std::string cmd = std::string(ADPCM_TOOL) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  Result r{-1, ""};
  if (p == nullptr) return r;
  std::array<char, 512> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::vector<short> Tone(int samples) {
  std::vector<short> s(samples);
  for (int i = 0; i < samples; ++i)
    s[i] = static_cast<short>(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.9));
  return s;
}

class AdpcmTool : public ::testing::Test {
 protected:
  std::string F(const char* name) { return dir_.File(name); }
  TempDir dir_;
};

// Encoding writes exactly what the codec makes of the frames; decoding writes
// exactly what the library's source plays.
TEST_F(AdpcmTool, EncodesAndDecodesWhatTheLibraryPlays) {
  for (int channels = 1; channels <= 2; ++channels) {
    const int frames = 10001;
    const std::vector<short> pcm = Tone(frames * channels);
    WriteFile(F("in.wav"), Wave(channels, 32000, 16, AsBytes(pcm)));
    Result r = Tool("encode " + F("in.wav") + " " + F("out.adp"));
    ASSERT_EQ(r.status, 0) << r.output;

    Bytes codes(AdpcmCodeBytes(frames, channels));
    std::vector<short> copy(pcm);
    AdpcmState st{};
    adpcm_coder(copy.data(), reinterpret_cast<char*>(codes.data()), frames * channels, &st);
    EXPECT_EQ(ReadFile(F("out.adp")), Adpcm(frames, 32000, channels == 2, codes));

    r = Tool("decode " + F("out.adp") + " " + F("back.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    cvRefPtr* blob = Blob(ReadFile(F("out.adp")));
    dsSourceADPCM* src = new dsSourceADPCM();
    ASSERT_EQ(src->LoadMem(blob), 1);
    src->Reset();
    EXPECT_EQ(ReadFile(F("back.wav")), Wave(channels, 32000, 16, ReadFrames(src, frames, frames)));
    src->Release();
    blob->Release();

    r = Tool("info " + F("out.adp"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find(std::to_string(channels) + " channel"), std::string::npos) << r.output;
    EXPECT_NE(
        r.output.find("32000 Hz, 10001 frames, 0.313 s, " + std::to_string(20 + codes.size()) + " bytes"),
        std::string::npos)
        << r.output;
  }
}

TEST_F(AdpcmTool, RefusesBadInputWithOneClearLine) {
  const Bytes good = Wave(1, 8000, 16, AsBytes(Tone(100)));
  WriteFile(F("good.wav"), good);
  WriteFile(F("eight.wav"), Wave(1, 8000, 8, Pattern(100)));
  WriteFile(F("float.wav"), Riff({{"fmt ", FmtPayload(1, 8000, 32, 3)}, {"data", Pattern(64)}}));
  WriteFile(F("three.wav"), Wave(3, 8000, 16, Pattern(60)));
  WriteFile(F("short.wav"), Bytes(good.begin(), good.end() - 10));
  WriteFile(F("text.wav"), Bytes{'h', 'e', 'l', 'l', 'o'});
  const Bytes adp = Adpcm(100, 8000, 0, Pattern(50));
  WriteFile(F("good.adp"), adp);
  WriteFile(F("short.adp"), Bytes(adp.begin(), adp.end() - 1));
  WriteFile(F("long.adp"), [&] {
    Bytes b = adp;
    b.push_back(0);
    return b;
  }());
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"encode " + F("eight.wav") + " " + F("o"), 1, "8-bit samples"},
      {"encode " + F("float.wav") + " " + F("o"), 1, "floating point"},
      {"encode " + F("three.wav") + " " + F("o"), 1, "3 channels"},
      {"encode " + F("short.wav") + " " + F("o"), 1, "truncated WAVE file"},
      {"encode " + F("text.wav") + " " + F("o"), 1, "not a WAVE file"},
      {"encode " + F("none.wav") + " " + F("o"), 1, "cannot read: No such file"},
      {"encode " + F("good.adp") + " " + F("o"), 1, "already an ADPCM001 file"},
      {"encode " + dir_.path() + " " + F("o"), 1, "not a regular file"},
      {"encode " + F("good.wav") + " " + F("nodir/o"), 1, "cannot write"},
      {"decode " + F("short.adp") + " " + F("o"), 1, "truncated ADPCM001 file"},
      {"decode " + F("long.adp") + " " + F("o"), 1, "damaged ADPCM001 file"},
      {"decode " + F("good.wav") + " " + F("o"), 1, "not an ADPCM001 file"},
      {"info " + F("short.adp"), 1, "truncated ADPCM001 file"},
      {"info " + F("float.wav"), 1, "floating point"},
      {"info " + F("none"), 1, "cannot read"},
      {"encode " + F("good.wav"), 2, "wrong number of arguments for encode"},
      {"transcode a b", 2, "unknown command 'transcode'"},
      {"", 2, "usage:"},
  };
  for (const auto& c : cases) {
    Result r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    if (c.status == 1) {
      EXPECT_EQ(r.output.rfind("adpcm: ", 0), 0u) << r.output;
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    EXPECT_NE(access(F("o").c_str(), F_OK), 0) << "no output after a failure: " << c.args;
  }
  Result help = Tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("adpcm encode IN.wav OUT.adp"), std::string::npos);
}

TEST_F(AdpcmTool, NeverOverwritesItsInput) {
  const Bytes wav = Wave(2, 44100, 16, AsBytes(Tone(400)));
  WriteFile(F("in.wav"), wav);
  ASSERT_EQ(link(F("in.wav").c_str(), F("alias.wav").c_str()), 0);
  for (const std::string& out : {F("in.wav"), F("alias.wav"), dir_.path() + "/./in.wav"}) {
    Result r = Tool("encode " + F("in.wav") + " " + out);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.output.find("refusing to overwrite"), std::string::npos) << r.output;
    EXPECT_EQ(ReadFile(F("in.wav")), wav);
  }
  ASSERT_EQ(Tool("encode " + F("in.wav") + " " + F("x.adp")).status, 0);
  const Bytes adp = ReadFile(F("x.adp"));
  EXPECT_EQ(Tool("decode " + F("x.adp") + " " + F("x.adp")).status, 1);
  EXPECT_EQ(ReadFile(F("x.adp")), adp);
  // An existing output that is another file is replaced.
  WriteFile(F("old.wav"), Pattern(10));
  EXPECT_EQ(Tool("decode " + F("x.adp") + " " + F("old.wav")).status, 0);
  EXPECT_EQ(ReadFile(F("old.wav")).size(), 44u + 800u);
}

}  // namespace
