/*
 * Implements the encode, decode and info commands of the adpcm tool. Each reads its whole input
 * with ReadInput and checks it with WaveProblem or AdpcmProblem, so that an error message gives a
 * reason. It then loads the bytes through a library source (dsSourceWave or dsSourceADPCM) over a
 * cvRefPtr view, and AllFrames plays every frame out of that source. Errors go to stderr through
 * Fail, which returns exit status 1. The summary line goes to stdout unless the sound itself is
 * written there.
 */
#include "Commands.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "SoundFiles.h"
#include "sonomix/cvRefPtr.h"
#include "sonomix/dsSourceADPCM.h"
#include "sonomix/dsSourceWave.h"

using soundfiles::Bytes;

namespace {

// The ADPCM001 header: an 8-byte tag, then the frame count, rate and stereo flag as 32-bit fields.
constexpr int kAdpcmHeader = 20;

int Fail(const std::string& file, const std::string& reason) {
  fprintf(stderr, "adpcm: %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

// A blob viewing `bytes`, which stay the caller's.
cvRefPtr* View(Bytes& bytes) {
  return new cvRefPtr(bytes.data(), static_cast<int>(bytes.size()), 0, 1);
}

std::string In(const std::string& path) {
  return soundfiles::DisplayName(path, true);
}
std::string Out(const std::string& path) {
  return soundfiles::DisplayName(path, false);
}

bool IsAdpcm(const Bytes& b) {
  // An image counts as ADPCM001 by its first 8 bytes alone; AdpcmProblem checks the rest.
  return b.size() >= 8 && memcmp(b.data(), "ADPCM001", 8) == 0;
}

std::string FormatName(int tag) {
  switch (tag) {
    case 1: return "integer PCM";
    case 2: return "MS ADPCM";
    case 3: return "floating point";
    case 6: return "A-law";
    case 7: return "mu-law";
    case 0x11: return "IMA ADPCM";
    case 0xFFFE: return "extensible";
    default: return "format tag " + std::to_string(tag);
  }
}

// Why the library would not load (or the encoder not take) a WAVE image;
// empty when nothing is wrong with it.
std::string WaveProblem(const Bytes& file, bool forEncoding) {
  const soundfiles::WaveHeader h = soundfiles::DescribeWave(file);
  // The checks run from the most basic to the most specific, so the first problem found is the one
  // reported.
  if (!h.riff) return "not a WAVE file";
  if (!h.haveFmt) return "damaged WAVE file: no complete format chunk";
  if (h.formatTag != 1)
    return "unsupported WAVE format (" + FormatName(h.formatTag) + "); only 16-bit integer PCM is accepted";
  // Only encoding requires 16 bits and one or two channels; info accepts any integer PCM layout
  // the loader takes.
  if (forEncoding && h.bits != 16)
    return "unsupported WAVE format (" + std::to_string(h.bits) +
           "-bit samples); only 16-bit integer PCM is accepted";
  if (forEncoding && h.channels != 1 && h.channels != 2)
    return "unsupported WAVE format (" + std::to_string(h.channels) +
           " channels); only mono or stereo is accepted";
  if (!h.haveData) return "damaged WAVE file: no data chunk";
  // For example, a data chunk that declares 1000 bytes in a file that holds only 600 after it is
  // reported as truncated.
  if (h.dataAvail < h.dataSize)
    return "truncated WAVE file: data chunk declares " + std::to_string(h.dataSize) + " bytes, file holds " +
           std::to_string(h.dataAvail);
  return std::string();
}

bool ReadInput(const std::string& path, Bytes* bytes, int* status) {
  std::string error;
  if (!soundfiles::ReadAll(path, bytes, &error)) {
    *status = Fail(In(path), "cannot read: " + error);
    return false;
  }
  // The view passes the size on as an int, so a larger file is refused here.
  if (bytes->size() > static_cast<size_t>(INT_MAX)) {
    *status = Fail(In(path), "file too large");
    return false;
  }
  return true;
}

// Where the one-line summary goes: never into the sound on standard output.
FILE* Summary(const std::string& out) {
  // An output of "-" means the sound goes to standard output, so the summary moves to stderr.
  return out == "-" ? stderr : stdout;
}

// Plays `src` once from its start into a buffer of its frames.
Bytes AllFrames(dsSource* src) {
  // The buffer holds m_nLength frames of m_nFrameBytes each; Reset makes the playing start from
  // the first frame.
  Bytes frames(static_cast<size_t>(src->m_nLength) * src->m_nFrameBytes);
  src->Reset();
  // A source with no frames leaves the buffer empty without a call to WriteSamples.
  if (src->m_nLength > 0) src->WriteSamples(frames.data(), src->m_nLength, 0);
  return frames;
}

double Seconds(long long frames, int rate) {
  // A rate of 0 gives 0 seconds instead of a division by zero.
  return rate > 0 ? static_cast<double>(frames) / rate : 0.0;
}

}  // namespace

int EncodeCommand(const std::string& in, const std::string& out) {
  Bytes file;
  int status = 0;
  if (!ReadInput(in, &file, &status)) return status;
  // An ADPCM001 input is refused rather than encoded a second time.
  if (IsAdpcm(file)) return Fail(In(in), "already an ADPCM001 file");
  soundfiles::TakeStreamedData(&file);
  std::string problem = WaveProblem(file, true);
  if (!problem.empty()) return Fail(In(in), problem);

  cvRefPtr* blob = View(file);
  dsSourceWave* wave = new dsSourceWave();
  if (!wave->LoadMem(blob)) {
    wave->Release();
    blob->Release();
    return Fail(In(in), "damaged WAVE file");
  }
  // The layout is copied out before the source is released.
  const int channels = wave->m_nChannels, rate = wave->m_nFrequency, frames = wave->m_nLength;
  Bytes pcm = AllFrames(wave);
  wave->Release();
  blob->Release();

  Bytes item = {'A', 'D', 'P', 'C', 'M', '0', '0', '1'};
  soundfiles::PutLE32(&item, static_cast<unsigned>(frames));
  soundfiles::PutLE32(&item, static_cast<unsigned>(rate));
  // The stereo flag is 1 for two channels and 0 for one, the only counts WaveProblem lets through.
  soundfiles::PutLE32(&item, channels == 2 ? 1u : 0u);
  const long long samples = static_cast<long long>(frames) * channels;
  // Two 4-bit codes fit in a byte, rounded up: 3 stereo frames are 6 samples and take 3 bytes, and
  // 5 mono frames take 3 bytes as well.
  item.resize(kAdpcmHeader + static_cast<size_t>((samples + 1) / 2));
  std::vector<short> s(static_cast<size_t>(samples));
  // The frames are 16-bit little-endian samples, which WaveProblem required for encoding.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<short>(pcm[2 * i] | pcm[2 * i + 1] << 8);
  // The coder starts from a zeroed state, so each file is encoded on its own.
  AdpcmState state{};
  adpcm_coder(s.data(), reinterpret_cast<char*>(item.data() + kAdpcmHeader), static_cast<int>(samples),
              &state);

  std::string error;
  if (!soundfiles::WriteAll(out, item, in, &error)) return Fail(Out(out), "cannot write: " + error);
  fprintf(Summary(out), "%s: %d frames, %d channel%s, %d Hz -> %s (%zu bytes)\n", In(in).c_str(), frames,
          channels, channels == 1 ? "" : "s", rate, Out(out).c_str(), item.size());
  return 0;
}

namespace {

std::string AdpcmProblem(const Bytes& file) {
  if (!IsAdpcm(file)) return "not an ADPCM001 file";
  if (file.size() < kAdpcmHeader) return "truncated ADPCM001 file: header incomplete";
  const int frames =
      static_cast<int>(file[8] | file[9] << 8 | file[10] << 16 | static_cast<unsigned>(file[11]) << 24);
  // Any nonzero byte in the flag at offset 16 counts as stereo.
  const bool stereo = (file[16] | file[17] | file[18] | file[19]) != 0;
  if (frames < 0) return "damaged ADPCM001 file: negative frame count";
  // For example, 3 stereo frames need 20 + (6 + 1) / 2 = 23 bytes.
  const long long want = kAdpcmHeader + (static_cast<long long>(frames) * (stereo ? 2 : 1) + 1) / 2;
  if (static_cast<long long>(file.size()) < want)
    return "truncated ADPCM001 file: " + std::to_string(frames) + " frames need " + std::to_string(want) +
           " bytes, file holds " + std::to_string(file.size());
  // Bytes beyond the codes the header calls for are refused just like missing ones.
  if (static_cast<long long>(file.size()) > want)
    return "damaged ADPCM001 file: " + std::to_string(frames) + " frames need " + std::to_string(want) +
           " bytes, file holds " + std::to_string(file.size());
  return std::string();
}

}  // namespace

int DecodeCommand(const std::string& in, const std::string& out) {
  Bytes file;
  int status = 0;
  if (!ReadInput(in, &file, &status)) return status;
  std::string problem = AdpcmProblem(file);
  if (!problem.empty()) return Fail(In(in), problem);
  cvRefPtr* blob = View(file);
  dsSourceADPCM* src = new dsSourceADPCM();
  if (!src->LoadMem(blob)) {
    src->Release();
    blob->Release();
    return Fail(In(in), "damaged ADPCM001 file");
  }
  const int channels = src->m_nChannels, rate = src->m_nFrequency, frames = src->m_nLength;
  // The WAVE header takes 44 bytes, so the samples must fit in the remaining space below 2^31 - 1
  // bytes.
  if (static_cast<long long>(frames) * src->m_nFrameBytes > 0x7FFFFFFFLL - 44) {
    src->Release();
    blob->Release();
    return Fail(In(in), "too long to decode into one WAVE file");
  }
  Bytes pcm = AllFrames(src);
  src->Release();
  blob->Release();
  std::string error;
  if (!soundfiles::WriteAll(out, soundfiles::MakeWave16(channels, rate, pcm), in, &error))
    return Fail(Out(out), "cannot write: " + error);
  fprintf(Summary(out), "%s: %d frames, %d channel%s, %d Hz -> %s\n", In(in).c_str(), frames, channels,
          channels == 1 ? "" : "s", rate, Out(out).c_str());
  return 0;
}

int InfoCommand(const std::string& path) {
  Bytes file;
  int status = 0;
  if (!ReadInput(path, &file, &status)) return status;
  // Only a WAVE image goes through TakeStreamedData; an ADPCM001 image is loaded as it was read.
  if (!IsAdpcm(file)) soundfiles::TakeStreamedData(&file);
  const std::string name = In(path);
  cvRefPtr* blob = View(file);
  int result = 0;
  if (IsAdpcm(file)) {
    dsSourceADPCM* src = new dsSourceADPCM();
    if (src->LoadMem(blob)) {
      printf(
          "%s: ADPCM001 (IMA ADPCM, 4 bits per sample), %d channel%s, %d Hz, %d frames, %.3f s, %zu bytes\n",
          name.c_str(), src->m_nChannels, src->m_nChannels == 1 ? "" : "s", src->m_nFrequency, src->m_nLength,
          Seconds(src->m_nLength, src->m_nFrequency), file.size());
    } else {
      // The loader refused the image, so AdpcmProblem gives the reason.
      result = Fail(name, AdpcmProblem(file));
    }
    src->Release();
  } else {
    dsSourceWave* src = new dsSourceWave();
    if (src->LoadMem(blob)) {
      printf("%s: WAVE (integer PCM), %d-bit, %d channel%s, %d Hz, %d frames, %.3f s, %zu bytes\n",
             name.c_str(), src->m_nBits, src->m_nChannels, src->m_nChannels == 1 ? "" : "s",
             src->m_nFrequency, src->m_nLength, Seconds(src->m_nLength, src->m_nFrequency), file.size());
    } else {
      std::string problem = WaveProblem(file, false);
      // When the checks find nothing, the loader's refusal is reported as a damaged file.
      result = Fail(name, problem.empty() ? "damaged WAVE file" : problem);
    }
    src->Release();
  }
  blob->Release();
  return result;
}
