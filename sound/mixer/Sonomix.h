#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sonomix/dsWrapApi.h"

class dsSource;
class SonomixDeviceWatch;

// Fields the engine's thread writes without the device lock and the audio
// thread reads once per block: atomics of the very same size, so the record
// layout stays as the engine knows it.
static_assert(sizeof(std::atomic<int>) == 4 && sizeof(std::atomic<float>) == 4, "32-bit atomics");

// One playing instance of a source.  Lives in the mixer's singly linked list,
// newest first; destroyed only under the device lock or with the device
// closed, so the audio thread never sees a voice die under it.
class dsBuffer {
 public:
  dsBuffer(dsSource* source, int stream);
  ~dsBuffer();

  int GetStatus() { return m_nStatus.load(); }
  void Play(int loop);
  void Stop() { m_nStatus.store(0); }
  float GetVolume() { return m_fVolume.load(); }
  void SetVolume(float volume);
  float GetRate() { return 1.0f; }
  void SetRate(float) {}
  float GetPan() { return 0.0f; }
  void SetPan(float) {}
  int GetFrequency();
  int GetChannels();
  int GetBits();
  int GetFrameBytes();

  // Audio thread only.  0: nothing to mix; 1: mix the frames written;
  // -1: mix them and report the voice as an ended stream.
  int WriteSamples(void* buffer, int frames);
  // The two halves of WriteSamples, for the mixer when it reads the frames
  // from the source's memory itself: BeginRequest gives the play status to
  // request with (0: nothing to mix), EndRequest the result WriteSamples
  // would give.
  int BeginRequest();
  int EndRequest(int status);
  // Audio thread only: ends a voice whose frames cannot be asked for at all;
  // the same results as WriteSamples.
  int EndUnplayable();

  int m_nHandle;
  std::atomic<float> m_fVolume;
  std::atomic<int> m_nStatus;
  int m_bStream;
  std::atomic<int> m_bRestart;
  dsSource* m_pSource;
  dsBuffer* m_pNext;

  // Below the engine-visible record.  A multiplexing source has no length of
  // its own: it ends when it starts delivering silence.
  int m_bMultiplex;
  // Set by the audio thread when the voice ended in the current block and
  // its report is still due.
  int m_bReportDue;
};

class Sonomix : public dsWrapApi {
 public:
  typedef void (*StreamCallback)(unsigned int handle);

  enum {
    kSampleBufferBytes = 32768,
    kMixFrames = 8192,
    // Full-scale products (|s * gain| <= 2^23) that an int32 accumulator
    // holds with certainty: 255 of them, then it must be emptied.
    kSafeVoicesPerAccumulator = 255,
  };

  explicit Sonomix(const char* logFolder);
  ~Sonomix() override;

  void IncRef() override;
  void Release() override;
  unsigned int GetVersion() override;
  const char* GetVersionString() override;
  void SetWindow(void* window) override;
  void SetFormat(int frequency, int bits, int channels) override;
  void SetStreamCallback(StreamCallback callback) override;
  int Init() override;
  void Shutdown() override;
  dsSource* CreateWaveSource() override;
  dsSource* CreateADPCMSource() override;
  dsSource* CreateMuxSource() override;
  unsigned int CreateBuffer(dsSource* source, int stream) override;
  void FreeBuffer(unsigned int handle) override;
  unsigned int CreateBufferAndSource(const char* path, int stream) override;
  unsigned int CreateBufferAndSourceMem(cvRefPtr* blob, int stream) override;
  int GetStatus(unsigned int handle) override;
  void Play(unsigned int handle, int loop) override;
  void Stop(unsigned int handle) override;
  float GetMasterVolume() override;
  void SetMasterVolume(float volume) override;
  float GetVolume(unsigned int handle) override;
  void SetVolume(unsigned int handle, float volume) override;
  float GetRate(unsigned int handle) override;
  void SetRate(unsigned int handle, float rate) override;
  float GetPitch(unsigned int handle) override;
  void SetPitch(unsigned int handle, float pitch) override;
  float GetPan(unsigned int handle) override;
  void SetPan(unsigned int handle, float pan) override;

  // Voice list (device lock held inside each).
  void AddBuffer(dsBuffer* buffer);
  void RemoveBuffer(unsigned int handle);
  dsBuffer* FindBuffer(unsigned int handle);
  // Links a voice its caller built and returns the voice's handle.
  unsigned int AdoptVoice(dsBuffer* voice) {
    AddBuffer(voice);
    return static_cast<unsigned int>(voice->m_nHandle);
  }
  // Newest voice first, then along m_pNext; only under the device lock or
  // on the audio thread.
  dsBuffer* FirstVoice() const { return m_pBuffers; }

  // Mixing, on the audio thread.  Mix adds `frames` frames of the current
  // voice, read from `samples`, to the accumulator from output frame
  // `firstFrame` on; 1 when something was added.
  int Mix(const unsigned char* samples, int firstFrame, int frames, int frequency, int channels, int bits,
          float volume);
  void OnCallback(void* stream, int length);
  // One block the device asks for, on SDL's audio thread: mixed under the
  // mixer's lock, and counted into the device's pace, from which game time
  // goes on should the device be lost.
  void OnDeviceBlock(void* stream, int length);
  // Output frames the device has taken since Init, and its pace: the
  // steady-clock time (ns) at which its frame 0 was due, averaged over the
  // last blocks at `rate` frames a second (0 before the first block).
  long long DeviceFrames() const { return m_nDeviceFrames.load(); }
  long long DevicePaceNs() const { return m_nDevicePaceNs.load(); }
  void SetDeviceRate(int rate) { m_nDeviceRate.store(rate); }

  // Device: its lock, whether it is open, and the format the engine asked
  // for (recorded only: the device always opens as 44100 Hz signed 16-bit
  // stereo).  The lock is the mixer's own, taken around every block whether
  // a device or the stand-in for a lost one asks for it: SDL's device lock
  // does not exist while the device is closed, and the device is closed and
  // opened again off the engine's thread.
  void GetLock();
  void ReleaseLock();
  bool DeviceOpen() const { return m_bInitialized.load() != 0; }
  struct Format {
    int frequency, bits, channels;
  };
  Format RequestedFormat() const { return {m_nFrequency, m_nBits, m_nChannels}; }

  // Object life: references handed out and not yet released.
  int References() const { return m_nRefCount; }

 private:
  // The record the engine knows, in its fixed order (checked where the
  // object is built); the parts of the mixer interleave in it.
  //
  // Object life.
  int m_nRefCount;
  unsigned int m_nVersion;
  // Device: open or not (also read on the audio thread, by a voice made in
  // the stream callback), and the format the engine asked for.
  std::atomic<int> m_bInitialized;
  int m_nFrequency;
  int m_nBits;
  int m_nChannels;
  // Mixing state: the settings every block reads.
  std::atomic<float> m_fMasterVolume;
  std::atomic<StreamCallback> m_pStreamCallback;
  // Voice list: its head, newest voice first.
  dsBuffer* m_pBuffers;
  // Mixing state: where a voice's source writes its frames for mixing
  // (decoded copies and WAVE images in memory are mixed where they lie and
  // never pass through it), and the accumulator.
  alignas(16) unsigned char m_SampleBuffer[kSampleBufferBytes];
  alignas(16) int m_MixBuffer[2 * kMixFrames];

  // Below the engine-visible record.
  unsigned int CreateBufferOnNewSource(int firstByte, const char* path, cvRefPtr* blob, int stream);
  int Gain(float volume);
  void AddFrames(const unsigned char* samples, int firstFrame, int frames, int frequency, int channels,
                 int gain);
  void MixVoice(dsBuffer* voice, int outputFrames);
  int MixCopied(dsBuffer* voice, int outputFirst, int frames);
  int MixInPlace(dsBuffer* voice, int outputFirst, int frames);
  void MixPiece(int16_t* out, int frames, bool last);
  void SpillAccumulator(int frames);
  void ReportEndedStreams();

  // Exact overflow store for blocks with more voices than an int32
  // accumulator can sum safely; untouched otherwise.
  int m_nAddedSinceSpill;
  int m_bSpilled;
  int64_t m_WideMixBuffer[2 * kMixFrames];

  // The lock of the voice list (recursive: the stream callback may call
  // handle operations from inside a block), the time of the device's last
  // device's pace and the frames it has taken, and the watch that keeps the device through a server's outage
  // (from Init to Shutdown).
  std::recursive_mutex m_VoiceLock;
  std::atomic<long long> m_nDevicePaceNs;
  std::atomic<int> m_nDeviceRate;
  std::atomic<long long> m_nDeviceFrames;
  std::unique_ptr<SonomixDeviceWatch> m_pWatch;
};

// SDL's device callback: one block for the mixer passed as `userdata`.
void AudioCallback(void* userdata, unsigned char* stream, int length);

// The one mixer object, or null.
extern Sonomix* g_dsWrap;
