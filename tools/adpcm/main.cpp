/*
 * Entry point of the adpcm tool. It picks encode, decode or info from argv[1] and checks how many
 * arguments follow. Before encode or decode runs, it refuses an output that names the input. Help
 * goes to standard output with status 0. Misuse prints a reason and the usage text to standard
 * error and returns 2.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "SoundFiles.h"

namespace {

const char kUsage[] =
    "usage: adpcm encode IN.wav OUT.adp   16-bit integer-PCM WAVE (mono or stereo, any rate) to ADPCM001\n"
    "       adpcm decode IN.adp OUT.wav   ADPCM001 to a 16-bit WAVE file\n"
    "       adpcm info FILE               format, frames, duration and size of an ADPCM001 or WAVE file\n"
    "       adpcm --help                  this text\n"
    "\n"
    "ADPCM001 is the sound library's compressed format: the header \"ADPCM001\", then the\n"
    "frame count, sample rate and stereo flag as 32-bit little-endian integers, then the\n"
    "4-bit IMA ADPCM codes of all channels interleaved as one stream, two per byte, high\n"
    "nibble first.  It is a quarter of the size of 16-bit PCM.\n"
    "\n"
    "A WAVE file written to a pipe (its data size left as 0xFFFFFFFF, 0 or 0x7FFFF000) is\n"
    "read as data to the end of the file.  '-' reads standard input or writes standard\n"
    "output; the summary line then goes to standard error.\n"
    "\n"
    "The output file is replaced only when the command succeeds; the input file is never\n"
    "overwritten.  Exit status: 0 success, 1 unreadable, damaged or unsupported input or\n"
    "unwritable output, 2 wrong usage.\n";

int Usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is honoured only when it is the sole argument.
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (cmd == "info" && argc == 3) return InfoCommand(argv[2]);
  if ((cmd == "encode" || cmd == "decode") && argc == 4) {
    const std::string in = argv[2], out = argv[3];
    // The name comparison catches an input and output that are the same path even when the file
    // does not exist yet, which SameFile cannot judge. "-" for both is allowed, since stdin and
    // stdout are different streams. SameFile catches other spellings or links to one existing
    // file.
    if ((in == out && in != "-") || soundfiles::SameFile(in, out)) {
      fprintf(stderr, "adpcm: %s: output is the input file; refusing to overwrite it\n",
              soundfiles::DisplayName(out, false).c_str());
      return 1;
    }
    return cmd == "encode" ? EncodeCommand(argv[2], argv[3]) : DecodeCommand(argv[2], argv[3]);
  }
  // A known command given the wrong number of arguments is told apart from an unknown command
  // name.
  fprintf(stderr, "adpcm: %s\n",
          cmd == "encode" || cmd == "decode" || cmd == "info"
              ? ("wrong number of arguments for " + cmd).c_str()
              : ("unknown command '" + cmd + "'").c_str());
  return Usage();
}
