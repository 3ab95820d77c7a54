// OpenAL Soft through its loopback device: the application pulls rendered
// 16-bit stereo blocks itself, so no device or mixing thread is involved.
// Each voice is a looping source on a stereo buffer of the same samples,
// its gain the voice's volume, its channels sent straight to the output
// (no spatial panning), as the other engines do.  The settings file named by
// ALSOFT_CONF turns off what the others do not do either: dithering of the
// 16-bit output, the output limiter and HRTF.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <stdlib.h>

#include "PeerMixer.h"

#ifndef PEERS_ALSOFT_CONF
#define PEERS_ALSOFT_CONF ""
#endif

namespace {

class OpenAlPeer : public PeerMixer {
 public:
  ~OpenAlPeer() override {
    if (context_ != nullptr) {
      alSourceStopv(static_cast<ALsizei>(sources_.size()), sources_.data());
      alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
      alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
    }
    if (device_ != nullptr) alcCloseDevice(device_);
  }

  std::string Start(const PeerWorkload& workload) override {
    if (PEERS_ALSOFT_CONF[0] != '\0') setenv("ALSOFT_CONF", PEERS_ALSOFT_CONF, 0);
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return "no ALC_SOFT_loopback";
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || render_ == nullptr) return "loopback functions missing";
    device_ = open(nullptr);
    if (device_ == nullptr) return "loopback device not opened";

    ALCint voices = static_cast<ALCint>(workload.sounds.size());
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 44100,
                                 ALC_MONO_SOURCES,
                                 0,
                                 ALC_STEREO_SOURCES,
                                 voices,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    context_ = alcCreateContext(device_, attributes);
    if (context_ == nullptr || !alcMakeContextCurrent(context_)) return "context not created";
    if (!alIsExtensionPresent("AL_SOFT_direct_channels")) return "no AL_SOFT_direct_channels";

    buffers_.resize(voices);
    sources_.resize(voices);
    alGenBuffers(voices, buffers_.data());
    alGenSources(voices, sources_.data());
    if (alGetError() != AL_NO_ERROR) return "sources or buffers not made";
    for (ALCint v = 0; v < voices; ++v) {
      const std::vector<int16_t>& sound = workload.sounds[v];
      alBufferData(buffers_[v], AL_FORMAT_STEREO16, sound.data(), static_cast<ALsizei>(sound.size() * 2),
                   44100);
      alSourcei(sources_[v], AL_BUFFER, static_cast<ALint>(buffers_[v]));
      alSourcef(sources_[v], AL_GAIN, static_cast<float>(workload.volumes[v]) / 128.0f);
      alSourcei(sources_[v], AL_LOOPING, AL_TRUE);
      alSourcei(sources_[v], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    }
    alSourcePlayv(voices, sources_.data());
    if (alGetError() != AL_NO_ERROR) return "sources not started";
    return "";
  }

  void Render(int16_t* out, int frames) override { render_(device_, out, frames); }

 private:
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
  std::vector<ALuint> buffers_;
  std::vector<ALuint> sources_;
};

}  // namespace

std::unique_ptr<PeerMixer> NewOpenAlPeer() {
  return std::unique_ptr<PeerMixer>(new OpenAlPeer);
}
