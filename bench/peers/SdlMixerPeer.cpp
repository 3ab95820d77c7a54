// SDL_mixer 1.2 as a game would set it up: SDL audio opened through
// Mix_OpenAudio (dummy driver), one channel per voice, chunks over the very
// same samples, per-channel volume.  SDL_mixer keeps its mixing function to
// itself and hands it to SDL_OpenAudio, so this program defines
// SDL_OpenAudio, which the dynamic linker binds ahead of SDL's own: it takes
// the callback SDL_mixer asks for, passes SDL an idle one instead, and
// forwards the rest.  The benchmark then calls SDL_mixer's callback on its
// own thread, block by block, exactly as SDL's audio thread would have.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <dlfcn.h>
#include <stdlib.h>

#include "PeerMixer.h"

namespace {

typedef void (*AudioFill)(void* userdata, Uint8* stream, int length);

bool g_bTakeCallback = false;
AudioFill g_pTakenCallback = nullptr;
void* g_pTakenUserdata = nullptr;

void Idle(void*, Uint8*, int) {}

}  // namespace

extern "C" int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
  typedef int (*OpenAudio)(SDL_AudioSpec*, SDL_AudioSpec*);
  static OpenAudio real = reinterpret_cast<OpenAudio>(dlsym(RTLD_NEXT, "SDL_OpenAudio"));
  if (real == nullptr) return -1;
  if (g_bTakeCallback && desired != nullptr) {
    g_pTakenCallback = desired->callback;
    g_pTakenUserdata = desired->userdata;
    desired->callback = Idle;
  }
  return real(desired, obtained);
}

namespace {

class SdlMixerPeer : public PeerMixer {
 public:
  ~SdlMixerPeer() override {
    if (!opened_) return;
    Mix_HaltChannel(-1);
    for (Mix_Chunk* chunk : chunks_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  std::string Start(const PeerWorkload& workload) override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("SDL audio: ") + SDL_GetError();
    g_bTakeCallback = true;
    g_pTakenCallback = nullptr;
    int opened = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 4096);
    g_bTakeCallback = false;
    if (opened != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return std::string("Mix_OpenAudio: ") + Mix_GetError();
    }
    opened_ = true;
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    if (g_pTakenCallback == nullptr) return "SDL_mixer's callback was not seen";
    if (frequency != 44100 || format != AUDIO_S16SYS || channels != 2) return "device format differs";
    callback_ = g_pTakenCallback;
    userdata_ = g_pTakenUserdata;

    int voices = static_cast<int>(workload.sounds.size());
    if (Mix_AllocateChannels(voices) != voices) return "channels not allocated";
    for (int v = 0; v < voices; ++v) {
      const std::vector<int16_t>& sound = workload.sounds[v];
      // The chunk refers to the samples in place; they outlive it.
      Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(sound.data())),
                                           static_cast<Uint32>(sound.size() * sizeof(int16_t)));
      if (chunk == nullptr) return std::string("Mix_QuickLoad_RAW: ") + Mix_GetError();
      chunks_.push_back(chunk);
      Mix_Volume(v, workload.volumes[v]);
      if (Mix_PlayChannel(v, chunk, -1) != v) return std::string("Mix_PlayChannel: ") + Mix_GetError();
    }
    return "";
  }

  void Render(int16_t* out, int frames) override {
    callback_(userdata_, reinterpret_cast<Uint8*>(out), 4 * frames);
  }

 private:
  bool opened_ = false;
  AudioFill callback_ = nullptr;
  void* userdata_ = nullptr;
  std::vector<Mix_Chunk*> chunks_;
};

}  // namespace

std::unique_ptr<PeerMixer> NewSdlMixerPeer() {
  return std::unique_ptr<PeerMixer>(new SdlMixerPeer);
}
