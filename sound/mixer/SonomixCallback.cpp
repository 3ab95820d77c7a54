// One device block: every voice's frames mixed into the accumulator, the
// ended stream voices reported, the sum clipped into the device's buffer.
// Runs on SDL's audio thread (or the stand-in for a lost device) with the
// mixer's lock held; allocates nothing.
#include <algorithm>
#include <typeinfo>

#include "Sonomix.h"
#include "SonomixKernels.h"
#include "sonomix/dsSourceRaw.h"
#include "sonomix/dsSourceWave.h"
#include "sources/InPlaceRuns.h"

void AudioCallback(void* userdata, unsigned char* stream, int length) {
  if (userdata == nullptr) return;
  static_cast<Sonomix*>(userdata)->OnDeviceBlock(stream, length);
}

void Sonomix::OnCallback(void* stream, int length) {
  if (stream == nullptr || length <= 0) return;
  int frames = length / 4;
  int16_t* out = static_cast<int16_t*>(stream);

  // Blocks longer than the accumulator are mixed in pieces of whole (even)
  // accumulator lengths, which gives the same output as one long piece.
  do {
    int piece = std::min(frames, static_cast<int>(kMixFrames));
    frames -= piece;
    MixPiece(out, piece, frames == 0);
    out += 2 * piece;
  } while (frames > 0);
}

void Sonomix::MixPiece(int16_t* out, int frames, bool last) {
  std::fill(m_MixBuffer, m_MixBuffer + 2 * frames, 0);
  m_nAddedSinceSpill = 0;
  m_bSpilled = 0;

  for (dsBuffer* voice = m_pBuffers; voice != nullptr; voice = voice->m_pNext) MixVoice(voice, frames);

  if (last) ReportEndedStreams();

  const sonomix_kernels::Table& k = sonomix_kernels::ActiveKernels();
  if (m_bSpilled)
    k.convertWide(out, m_WideMixBuffer, m_MixBuffer, 2 * frames);
  else
    k.convert(out, m_MixBuffer, 2 * frames);
}

namespace {

// Whether the mixer may read a voice's frames where they lie: the library's
// own decoded copy and its WAVE source in memory mode hold them exactly as
// they are mixed.  A class derived from either (by the engine) may deliver
// other frames through its own WriteSamples, so only these exact classes
// qualify; and only frames the mixer can add up without a word in the log.
bool ReadableInPlace(dsSource* source) {
  if (source == nullptr || source->m_nBits != 16 || source->m_nChannels <= 0 ||
      (source->m_nFrequency != 44100 && source->m_nFrequency != 22050))
    return false;
  const std::type_info& type = typeid(*source);
  if (type == typeid(dsSourceRaw)) return true;
  if (type != typeid(dsSourceWave)) return false;
  const dsSourceWave* wave = static_cast<dsSourceWave*>(source);
  return wave->m_pFile == nullptr && wave->m_pBegin != nullptr;
}

int NextRun(dsSource* source, int frames, int loop, const unsigned char** data) {
  if (typeid(*source) == typeid(dsSourceRaw))
    return sonomix_sources::NextRun(*static_cast<dsSourceRaw*>(source), frames, loop, data);
  return sonomix_sources::NextRun(*static_cast<dsSourceWave*>(source), frames, loop, data);
}

}  // namespace

// Asks one voice for the frames of `outputFrames` output frames (half as
// many at 22050 Hz), in requests that fit the sample buffer.
void Sonomix::MixVoice(dsBuffer* voice, int outputFrames) {
  int frequency = voice->GetFrequency();
  int doubled = frequency == 22050;
  int wanted = doubled ? outputFrames / 2 : outputFrames;
  int frameBytes = voice->GetFrameBytes();
  if (frameBytes < 0 || frameBytes > kSampleBufferBytes) {
    // Not even one frame fits the sample buffer: the voice cannot be played
    // and ends at once rather than write past the buffer or never end.
    if (voice->EndUnplayable() < 0) voice->m_bReportDue = 1;
    return;
  }
  int fit = frameBytes > 0 ? static_cast<int>(kSampleBufferBytes) / frameBytes : wanted;
  bool inPlace = ReadableInPlace(voice->m_pSource);

  int done = 0;
  do {
    int request = std::min(wanted - done, fit);
    int outputFirst = doubled ? 2 * done : done;
    if (m_nAddedSinceSpill == kSafeVoicesPerAccumulator) SpillAccumulator(outputFrames);
    int result = inPlace ? MixInPlace(voice, outputFirst, request) : MixCopied(voice, outputFirst, request);
    if (result == 0) return;
    if (result < 0) voice->m_bReportDue = 1;
    done += request;
  } while (done < wanted);
}

// The source writes the frames into the sample buffer, and they are mixed
// from there; the result is the voice's WriteSamples.
int Sonomix::MixCopied(dsBuffer* voice, int outputFirst, int frames) {
  int result = voice->WriteSamples(m_SampleBuffer, frames);
  if (result == 0) return 0;
  m_nAddedSinceSpill += Mix(m_SampleBuffer, outputFirst, frames, voice->GetFrequency(), voice->GetChannels(),
                            voice->GetBits(), voice->GetVolume());
  return result;
}

// The same request served in place: the source moves and counts exactly as
// its WriteSamples would, and the silence it would write is only counted,
// since adding zeros changes nothing.
int Sonomix::MixInPlace(dsBuffer* voice, int outputFirst, int frames) {
  int status = voice->BeginRequest();
  if (status <= 0) return 0;

  dsSource* source = voice->m_pSource;
  int frequency = source->m_nFrequency;
  int channels = source->m_nChannels;
  int repeat = frequency == 22050 ? 2 : 1;
  int gain = Gain(voice->GetVolume());
  for (int done = 0; done < frames;) {
    const unsigned char* data;
    int n = NextRun(source, frames - done, status == 2, &data);
    if (data == nullptr) {
      source->Zero(nullptr, n);
      break;
    }
    if (gain != 0) AddFrames(data, outputFirst + repeat * done, n, frequency, channels, gain);
    done += n;
  }
  m_nAddedSinceSpill += gain != 0;
  return voice->EndRequest(status);
}

// More voices than an int32 accumulator can sum safely: the sum so far moves
// into 64-bit storage, exactly, and the accumulator starts again from zero.
void Sonomix::SpillAccumulator(int frames) {
  int samples = 2 * frames;
  if (!m_bSpilled) std::fill(m_WideMixBuffer, m_WideMixBuffer + samples, 0);
  for (int i = 0; i < samples; ++i) m_WideMixBuffer[i] += m_MixBuffer[i];
  std::fill(m_MixBuffer, m_MixBuffer + samples, 0);
  m_bSpilled = 1;
  m_nAddedSinceSpill = 0;
}

// The stream callback may free, play or create voices (the device lock is
// this thread's already), so no voice pointer is kept across a call: each
// report walks the list afresh from the head to the first voice still due.
// A voice freed by an earlier report is thus never reported, and any number
// of ends is reported without a table that could run full.
void Sonomix::ReportEndedStreams() {
  StreamCallback callback = m_pStreamCallback.load();
  for (;;) {
    dsBuffer* voice = m_pBuffers;
    while (voice != nullptr && !voice->m_bReportDue) voice = voice->m_pNext;
    if (voice == nullptr) return;
    voice->m_bReportDue = 0;
    if (callback != nullptr) callback(static_cast<unsigned int>(voice->m_nHandle));
  }
}
