#include "SynthEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "SilentRender.h"

namespace {

std::atomic<SynthEngine*> s_pEngine{nullptr};
std::once_flag s_EngineOnce;

const char* const kDesktopDrivers[] = {"pulseaudio", "alsa", "sdl2", "oss"};

const char* const kSystemSoundfonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// What a sound server is handed ahead: about 93 ms.  FluidSynth's own default
// (16 x 64 frames, 23 ms) runs dry on a virtual or busy machine and the music
// stutters.  The sequencer still times each note to the sample, so a longer
// buffer only delays the music as a whole.
constexpr int kServerBufferFrames = 4096;

// How a driver holds that buffer.  FluidSynth's PulseAudio driver asks the
// server for one period and ignores the count (so 4 x 1024 frames were 23 ms
// there, and the music broke up a few times a second on a busy machine); the
// other drivers keep `periods` of `frames` each.
struct DriverBuffer {
  int frames;
  int periods;  // how many the driver holds ahead
};

DriverBuffer BufferFor(const char* driver) {
  if (strcmp(driver, "pulseaudio") == 0) return {kServerBufferFrames, 1};
  return {kServerBufferFrames / 4, 4};
}

// How long the silent renderer sleeps between catching up with real time.
constexpr auto kSilentNap = std::chrono::milliseconds(5);

// Settings count as given when not empty.
bool Given(const char* setting) {
  return setting != nullptr && *setting != '\0';
}

}  // namespace

SynthEngine& SynthEngine::Get(const MusicOutputSettings& settings) {
  std::call_once(s_EngineOnce, [&settings] {
    SynthEngine* engine = new SynthEngine();
    engine->Start(settings);
    s_pEngine.store(engine, std::memory_order_release);
    std::atexit(AtExit);
  });
  return *s_pEngine.load(std::memory_order_acquire);
}

SynthEngine* SynthEngine::IfCreated() {
  return s_pEngine.load(std::memory_order_acquire);
}

SynthEngine::SynthEngine() = default;

void SynthEngine::Start(const MusicOutputSettings& settings) {
  m_pSettings = new_fluid_settings();
  m_pSynth = new_fluid_synth(m_pSettings);
  fluid_synth_set_gain(m_pSynth, kBaseGain);

  if (Given(settings.soundfont)) {
    m_bSoundfont = fluid_synth_sfload(m_pSynth, settings.soundfont, 1) != FLUID_FAILED;
  } else {
    for (const char* path : kSystemSoundfonts)
      if ((m_bSoundfont = fluid_is_soundfont(path) && fluid_synth_sfload(m_pSynth, path, 1) != FLUID_FAILED))
        break;
  }

  // The sequencer follows the synthesizer's sample clock (no system timer),
  // so its time is the time of the audio rendered so far.
  m_pSequencer = new_fluid_sequencer2(0);
  fluid_sequencer_register_fluidsynth(m_pSequencer, m_pSynth);
  m_nClient = fluid_sequencer_register_client(m_pSequencer, "music players", OnSequencerEvent, this);
  m_pTickEvent = new_fluid_event();
  fluid_event_set_source(m_pTickEvent, -1);
  fluid_event_set_dest(m_pTickEvent, m_nClient);
  fluid_event_timer(m_pTickEvent, nullptr);
  ScheduleTick(fluid_sequencer_get_tick(m_pSequencer) + 1);

  const char* wanted = settings.driver;
  if (Given(settings.file)) fluid_settings_setstr(m_pSettings, "audio.file.name", settings.file);
  const bool toFile = Given(wanted) && strcmp(wanted, "file") == 0;
  if (toFile) {
    // FluidSynth's own rendering, unchanged: the file is the headless
    // tests' exact reference.
    if (fluid_settings_setstr(m_pSettings, "audio.driver", wanted) == FLUID_OK) {
      m_pDriver = new_fluid_audio_driver(m_pSettings, m_pSynth);
      if (m_pDriver) m_sDriver = wanted;
    }
  } else if (Given(wanted)) {
    if (strcmp(wanted, "none") != 0 && fluid_settings_setstr(m_pSettings, "audio.driver", wanted) == FLUID_OK)
      OpenDevice(wanted, settings.soundChanged, false);
  } else {
    // Trying the desktop drivers in turn, failures are expected: the device
    // output keeps FluidSynth from reporting each one.
    for (const char* name : kDesktopDrivers)
      if (fluid_settings_setstr(m_pSettings, "audio.driver", name) == FLUID_OK &&
          OpenDevice(name, settings.soundChanged, true))
        break;
  }

  if (m_pDriver == nullptr && m_pDevice == nullptr) {
    m_bSilent = true;
    m_SilentRenderer = std::thread([this] { RenderSilently(); });
  }
}

bool SynthEngine::OpenDevice(const char* name, DeviceOutput::Notify soundChanged, bool quiet) {
  const DriverBuffer buffer = BufferFor(name);
  fluid_settings_setint(m_pSettings, "audio.period-size", buffer.frames);
  // FluidSynth takes no fewer than two; a driver that ignores the count
  // leaves it unread.
  fluid_settings_setint(m_pSettings, "audio.periods", std::max(buffer.periods, 2));
  auto* device = new DeviceOutput(m_pSettings, m_pSynth, unsigned(buffer.periods), soundChanged);
  if (!device->Open(quiet)) {
    delete device;
    return false;
  }
  m_pDevice = device;
  m_sDriver = name;
  return true;
}

void SynthEngine::RenderSilently() {
  double rate = 44100.0;
  fluid_settings_getnum(m_pSettings, "synth.sample-rate", &rate);
  SilentRender silent(m_pSynth, rate, SilentRender::Clock::now());
  while (!m_bStopRenderer.load(std::memory_order_acquire)) {
    silent.CatchUp();
    std::this_thread::sleep_for(kSilentNap);
  }
}

void SynthEngine::StopRendering() {
  if (m_pDevice) {
    m_pDevice->Close();
    delete m_pDevice;
    m_pDevice = nullptr;
  }
  if (m_pDriver) {
    delete_fluid_audio_driver(m_pDriver);  // completes the output file
    m_pDriver = nullptr;
  }
  if (m_SilentRenderer.joinable()) {
    m_bStopRenderer.store(true, std::memory_order_release);
    m_SilentRenderer.join();
  }
}

void SynthEngine::AtExit() {
  if (SynthEngine* engine = IfCreated()) engine->StopRendering();
}

void SynthEngine::ScheduleTick(unsigned int atMs) {
  fluid_sequencer_send_at(m_pSequencer, m_pTickEvent, atMs, 1);
}

void SynthEngine::OnSequencerEvent(unsigned int time, fluid_event_t* event, fluid_sequencer_t*, void* data) {
  if (fluid_event_get_type(event) != FLUID_SEQ_TIMER) return;
  static_cast<SynthEngine*>(data)->Tick(time);
}

// Rendering thread, once per rendered block.  It never waits for the lock: a
// player being changed just now is served at the next block.
void SynthEngine::Tick(unsigned int timeMs) {
  ScheduleTick(timeMs + 1);
  m_nClockMs.store(timeMs, std::memory_order_release);
  std::unique_lock<std::mutex> lock(m_Lock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (const Client& c : m_Clients) c.service(c.client, timeMs);
}

void SynthEngine::Register(ServiceCallback service, void* client) {
  m_Clients.push_back({service, client});
}

void SynthEngine::Unregister(void* client) {
  for (size_t i = 0; i < m_Clients.size(); ++i)
    if (m_Clients[i].client == client) {
      m_Clients.erase(m_Clients.begin() + long(i));
      return;
    }
}

void SynthEngine::ResetChannels() {
  fluid_synth_system_reset(m_pSynth);
}

void SynthEngine::ReleaseNotes() {
  int channels = fluid_synth_count_midi_channels(m_pSynth);
  for (int ch = 0; ch < channels; ++ch) {
    fluid_synth_cc(m_pSynth, ch, 64, 0);  // sustain pedal up, or the notes would hang on
    fluid_synth_all_notes_off(m_pSynth, ch);
  }
}

void SynthEngine::Send(const PerformedEvent& ev, const UInt8* sysex) {
  int ch = ev.status & 0x0F;
  switch (ev.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(m_pSynth, ch, ev.data1); break;
    case 0x90: fluid_synth_noteon(m_pSynth, ch, ev.data1, ev.data2); break;
    case 0xA0: fluid_synth_key_pressure(m_pSynth, ch, ev.data1, ev.data2); break;
    case 0xB0: fluid_synth_cc(m_pSynth, ch, ev.data1, ev.data2); break;
    case 0xC0: fluid_synth_program_change(m_pSynth, ch, ev.data1); break;
    case 0xD0: fluid_synth_channel_pressure(m_pSynth, ch, ev.data1); break;
    case 0xE0: fluid_synth_pitch_bend(m_pSynth, ch, ev.data1 | (ev.data2 << 7)); break;
    case 0xF0:
      if (ev.sysexLength > 0)
        fluid_synth_sysex(m_pSynth, reinterpret_cast<const char*>(sysex + ev.sysexOffset),
                          int(ev.sysexLength), nullptr, nullptr, nullptr, 0);
      break;
  }
}

void SynthEngine::SetVolume(float volume) {
  fluid_synth_set_gain(m_pSynth, kBaseGain * volume);
}

MusicOutputState MusicOutputStart(const MusicOutputSettings& settings) {
  SynthEngine& engine = SynthEngine::Get(settings);
  return {!engine.IsSilent(), engine.HasSoundfont(), engine.DriverName()};
}

void SynthEngine::FollowGraph(const void* graph, float volume) {
  m_pFollowedGraph = graph;
  SetVolume(volume);
}

void SynthEngine::GraphVolumeChanged(const void* graph, float volume) {
  SynthEngine* engine = IfCreated();
  if (engine && (engine->m_pFollowedGraph == nullptr || engine->m_pFollowedGraph == graph))
    engine->SetVolume(volume);
}

void SynthEngine::ForgetGraph(const void* graph) {
  SynthEngine* engine = IfCreated();
  if (engine && engine->m_pFollowedGraph == graph) engine->m_pFollowedGraph = nullptr;
}
