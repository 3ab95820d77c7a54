#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>

#include "../../support/NonRegularPaths.h"
#include "SourceFixtures.h"
#include "sonomix/dsSourceADPCM.h"

using namespace fixtures;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr
};

// Runs the tool through the shell (so `args` may redirect its standard
// input); a tool that hangs is cut off and fails.  `stdoutTo` redirects its
// standard output (as "> file" or ">> file"); only standard error is then
// collected.
Result Tool(const std::string& args, const std::string& stdoutTo = "") {
  const std::string cmd = "timeout 60 " + std::string(ADPCM_TOOL) + " " + args + " 2>&1 " + stdoutTo;
  testsupport::ChildOptions options;
  options.program = "/bin/sh";
  options.argv = {"sh", "-c", cmd};
  options.streams = testsupport::ChildOptions::Streams::kMerged;
  options.timeoutMs = 120000;  // beyond the tool's own 60 seconds
  const testsupport::ChildResult child = testsupport::RunChild(options);
  return Result{child.exitStatus, child.out};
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
    EXPECT_EQ(ReadFileBytes(F("out.adp")), AdpcmItem(frames, 32000, channels == 2, codes));

    r = Tool("decode " + F("out.adp") + " " + F("back.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    cvRefPtr* blob = Blob(ReadFileBytes(F("out.adp")));
    dsSourceADPCM* src = new dsSourceADPCM();
    ASSERT_EQ(src->LoadMem(blob), 1);
    src->Reset();
    EXPECT_EQ(ReadFileBytes(F("back.wav")), Wave(channels, 32000, 16, ReadFrames(src, frames, frames)));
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
  const Bytes adp = AdpcmItem(100, 8000, 0, Pattern(50));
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

// What the encoder must make of 16-bit frames.
Bytes Encoded(const Bytes& pcm, int channels, int rate) {
  std::vector<short> samples = AsSamples(pcm);
  const int frames = static_cast<int>(samples.size()) / channels;
  Bytes codes(AdpcmCodeBytes(frames, channels));
  AdpcmState st{};
  adpcm_coder(samples.data(), reinterpret_cast<char*>(codes.data()), frames * channels, &st);
  return AdpcmItem(frames, rate, channels == 2, codes);
}

void SetDataSize(Bytes* wav, uint32_t size) {
  const size_t at = 40;  // canonical header: the data chunk's size field
  for (int i = 0; i < 4; ++i) (*wav)[at + i] = static_cast<unsigned char>(size >> (8 * i));
}

// Tools writing a WAVE to a pipe cannot go back to fill in the sizes; the
// tool takes the data to run to the end of the file, from a file or from
// standard input, and can write its result to standard output.
TEST_F(AdpcmTool, TakesWavesWrittenToAPipe) {
  struct Case {
    std::string name;
    std::string make;  // shell command writing in.wav, or empty for `bytes`
    Bytes bytes;
    std::string raw;  // shell command writing the same frames as raw 16-bit PCM to raw.pcm
    int channels, rate;
  };
  const Bytes pcm = AsBytes(Tone(2 * 301));
  Bytes ffSized = Wave(2, 11025, 16, pcm), zeroSized = ffSized, oddTail = Wave(1, 8000, 16, pcm);
  SetDataSize(&ffSized, 0xFFFFFFFFu);
  SetDataSize(&zeroSized, 0);
  SetDataSize(&oddTail, 0xFFFFFFFFu);
  oddTail.push_back(0x77);  // half a frame at the end is not a frame
  std::vector<Case> cases = {
      {"data size 0xFFFFFFFF", "", ffSized, "", 2, 11025},
      {"data size 0", "", zeroSized, "", 2, 11025},
      {"data size 0xFFFFFFFF, a partial frame at the end", "", oddTail, "", 1, 8000},
  };
  const std::string input = F("in.wav"), raw = F("raw.pcm");
  if (HaveTool("ffmpeg")) {
    const std::string tone =
        "ffmpeg -hide_banner -loglevel error -f lavfi -i 'sine=frequency=440:sample_rate=22050:duration=0.3' "
        "-af 'volume=0.8' -ac 2 -c:a pcm_s16le ";
    cases.push_back({"ffmpeg to a pipe",
                     tone + "-f wav - > '" + input + "'",
                     {},
                     tone + "-f s16le - > '" + raw + "'",
                     2,
                     22050});
  }
  if (HaveTool("sox")) {
    const std::string tone = "sox -D -n -r 16000 -c 1 -b 16 -e signed-integer ";
    cases.push_back({"sox to a pipe",
                     tone + "-t wav - synth 0.25 sine 300-3000 2>/dev/null | cat > '" + input + "'",
                     {},
                     tone + "-t raw '" + raw + "' synth 0.25 sine 300-3000",
                     1,
                     16000});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frames;
    if (c.make.empty()) {
      WriteFile(input, c.bytes);
      frames = pcm;
    } else {
      ASSERT_EQ(Shell(c.make), 0);
      ASSERT_EQ(Shell(c.raw), 0);
      frames = ReadFileBytes(raw);
      ASSERT_GT(frames.size(), 1000u);
    }
    const Bytes want = Encoded(frames, c.channels, c.rate);

    Result r = Tool("encode '" + input + "' " + F("file.adp"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadFileBytes(F("file.adp")), want);

    // Through standard input and output: the sound alone on standard output,
    // the summary on standard error.
    r = Tool("encode - - < '" + input + "'", "> " + F("piped.adp"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadFileBytes(F("piped.adp")), want);
    EXPECT_NE(r.output.find("standard input: "), std::string::npos) << r.output;

    r = Tool("decode - - < " + F("piped.adp"), "> " + F("back.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(Tool("decode " + F("piped.adp") + " " + F("back2.wav")).status, 0);
    EXPECT_EQ(ReadFileBytes(F("back.wav")), ReadFileBytes(F("back2.wav")));

    r = Tool("info - < '" + input + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::to_string(frames.size() / 2 / c.channels) + " frames"), std::string::npos)
        << r.output;
  }
  // A data chunk really cut short still says so.
  Bytes cut = Wave(1, 8000, 16, pcm);
  cut.resize(cut.size() - 10);
  WriteFile(input, cut);
  EXPECT_NE(Tool("encode - - < '" + input + "'", "> " + F("x.adp")).output.find("truncated WAVE file"),
            std::string::npos);
}

// Neither an input nor an output that is not a regular file is waited on
// (a FIFO nobody writes to, or reads from) or replaced (a device, a folder).
TEST_F(AdpcmTool, RefusesWhatIsNotARegularFileAtOnce) {
  WriteFile(F("good.wav"), Wave(1, 8000, 16, AsBytes(Tone(100))));
  WriteFile(F("good.adp"), AdpcmItem(100, 8000, 0, Pattern(50)));
  std::vector<std::string> outputs;
  struct Case {
    std::string args, refused;
    const char* says;
  };
  std::vector<Case> cases;
  for (const nonregular::Path& p : nonregular::MakePaths(dir_.path())) {
    cases.push_back({"encode " + p.path + " " + F("o"), p.path, "cannot read"});
    cases.push_back({"decode " + p.path + " " + F("o"), p.path, "cannot read"});
    cases.push_back({"info " + p.path, p.path, "cannot read"});
    if (p.path != "/dev/null") outputs.push_back(p.path);  // never risk the system's own device
  }
  ASSERT_EQ(cases.size(), 9u);
  // A device node of our own stands for an output device.
  if (Shell("mknod '" + F("null") + "' c 1 3 2>/dev/null") == 0) outputs.push_back(F("null"));
  for (const std::string& out : outputs) {
    cases.push_back({"encode " + F("good.wav") + " " + out, out, "cannot write"});
    cases.push_back({"decode " + F("good.adp") + " " + out, out, "cannot write"});
  }
  for (const Case& c : cases) {
    struct stat before, after;
    ASSERT_EQ(stat(c.refused.c_str(), &before), 0);
    Result r = Tool(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.output, "adpcm: " + c.refused + ": " + c.says + ": not a regular file\n") << c.args;
    ASSERT_EQ(stat(c.refused.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced: " << c.args;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.args;
    EXPECT_NE(access(F("o").c_str(), F_OK), 0) << c.args;
  }
}

TEST_F(AdpcmTool, NeverOverwritesItsInput) {
  const Bytes wav = Wave(2, 44100, 16, AsBytes(Tone(400)));
  WriteFile(F("in.wav"), wav);
  ASSERT_EQ(link(F("in.wav").c_str(), F("alias.wav").c_str()), 0);
  for (const std::string& out : {F("in.wav"), F("alias.wav"), dir_.path() + "/./in.wav"}) {
    Result r = Tool("encode " + F("in.wav") + " " + out);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_NE(r.output.find("refusing to overwrite"), std::string::npos) << r.output;
    EXPECT_EQ(ReadFileBytes(F("in.wav")), wav);
  }
  // Nor through a standard stream that is that file.
  Result r = Tool("encode - " + F("in.wav") + " < " + F("in.wav"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(ReadFileBytes(F("in.wav")), wav);
  r = Tool("encode " + F("in.wav") + " -", ">> " + F("in.wav"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(ReadFileBytes(F("in.wav")), wav);
  ASSERT_EQ(Tool("encode " + F("in.wav") + " " + F("x.adp")).status, 0);
  const Bytes adp = ReadFileBytes(F("x.adp"));
  EXPECT_EQ(Tool("decode " + F("x.adp") + " " + F("x.adp")).status, 1);
  EXPECT_EQ(ReadFileBytes(F("x.adp")), adp);
  // An existing output that is another file is replaced.
  WriteFile(F("old.wav"), Pattern(10));
  EXPECT_EQ(Tool("decode " + F("x.adp") + " " + F("old.wav")).status, 0);
  EXPECT_EQ(ReadFileBytes(F("old.wav")).size(), 44u + 800u);
}

}  // namespace
