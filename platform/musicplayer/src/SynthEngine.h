#pragma once

// The process's one synthesizer, soundfont and audio output, shared by every
// music player.  Built on first use; rendering stops at process exit, when
// the output file (if any) is completed.
//
// The players are serviced on the rendering thread once per rendered block,
// by a client of a FluidSynth sequencer that follows the synthesizer's sample
// clock: music time therefore advances only as audio is rendered.  Without a
// device a thread of our own renders into nothing at the real-time rate; a
// device that is lost is replaced when it can be (DeviceOutput.h), and music
// time goes on meanwhile.
#include <fluidsynth.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceOutput.h"
#include "SequenceModel.h"
#include "platform/musicplayer/MusicOutput.h"

class SynthEngine {
 public:
  // The synthesizer's gain at volume 1: FluidSynth's own default level.
  static constexpr float kBaseGain = 0.2f;

  // The settings count only when this call builds the engine.
  static SynthEngine& Get(const MusicOutputSettings& settings = MusicOutputSettings());
  // Null until something has needed the engine.
  static SynthEngine* IfCreated();

  std::mutex& Lock() { return m_Lock; }
  uint32_t NowMs() const { return m_nClockMs.load(std::memory_order_acquire); }

  // What a client is serviced with: called on the rendering thread once per
  // rendered block, with the lock held, at the engine's clock.  It may call
  // Send and nothing else of the engine's.
  typedef void (*ServiceCallback)(void* client, uint32_t nowMs);

  // Under the lock.  A client is registered once; it is serviced from the
  // next block until it is unregistered.
  void Register(ServiceCallback service, void* client);
  void Unregister(void* client);

  // Not under the lock: they call into the synthesizer.
  void ResetChannels();
  void ReleaseNotes();
  void Send(const PerformedEvent& ev, const UInt8* sysex);
  void SetVolume(float volume);

  // The synthesizer's volume follows one graph's output volume: the graph of
  // the sequence started last.  The engine knows a graph only by its address;
  // whoever starts a sequence hands over the volume its graph has.  Caller's
  // thread only.
  void FollowGraph(const void* graph, float volume);
  // Neither builds the engine: before any player exists the volume waits in
  // the graph for the start.  Until a graph is followed, any graph's change
  // counts; a graph being destroyed is forgotten.
  static void GraphVolumeChanged(const void* graph, float volume);
  static void ForgetGraph(const void* graph);

  bool IsSilent() const { return m_bSilent; }
  bool HasSoundfont() const { return m_bSoundfont; }
  const char* DriverName() const { return m_sDriver.c_str(); }

 private:
  SynthEngine();
  void Start(const MusicOutputSettings& settings);
  void StopRendering();
  void Tick(unsigned int timeMs);
  void ScheduleTick(unsigned int atMs);
  bool OpenDevice(const char* name, DeviceOutput::Notify soundChanged, bool quiet);
  void RenderSilently();
  static void OnSequencerEvent(unsigned int time, fluid_event_t* event, fluid_sequencer_t* seq, void* data);
  static void AtExit();

  fluid_settings_t* m_pSettings = nullptr;
  fluid_synth_t* m_pSynth = nullptr;
  fluid_sequencer_t* m_pSequencer = nullptr;
  fluid_seq_id_t m_nClient = -1;
  fluid_audio_driver_t* m_pDriver = nullptr;  // the file driver's
  DeviceOutput* m_pDevice = nullptr;          // any other driver's
  fluid_event_t* m_pTickEvent = nullptr;      // rendering thread only
  std::string m_sDriver = "none";
  bool m_bSilent = false;
  bool m_bSoundfont = false;
  const void* m_pFollowedGraph = nullptr;  // caller's thread only

  std::thread m_SilentRenderer;
  std::atomic<bool> m_bStopRenderer{false};

  std::atomic<uint32_t> m_nClockMs{0};
  std::mutex m_Lock;
  struct Client {
    ServiceCallback service;
    void* client;
  };
  std::vector<Client> m_Clients;
};
