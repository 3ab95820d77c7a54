#pragma once

#include <string>
#include <vector>

#include "Child.h"

namespace desktop {

// One playback stream the server has, as its clients described it.
struct ServerStream {
  int index = -1;
  int pid = 0;              // the client's process
  std::string application;  // application.name
  std::string media;        // media.name
  std::string sampleSpec;   // as "s16le 2ch 44100Hz"
};

// Which server speaks the PulseAudio protocol to the clients.
enum class ServerKind {
  kPulseAudio,
  kPipeWire,  // PipeWire with its session manager and its PulseAudio server
};

// The kind a test runs on: GAMESHELL_SOUND_SERVER=pipewire (the test's
// registration sets it) or PulseAudio.
ServerKind ServerKindOfThisRun();
const char* ServerKindName(ServerKind kind);

// A private sound server in `folder` (created; the caller removes it): one
// null sink that is the default, reachable only through a socket in the
// folder, with no autospawn, no X11 links and no bus but its own (PipeWire's
// session manager needs one), so the user's own session (if any) is neither
// used nor disturbed.  It runs as root as well.  Every process it starts ends
// with the object, or with the test process.
class SoundServer {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;

  explicit SoundServer(const std::string& folder, ServerKind kind = ServerKindOfThisRun());
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  ServerKind kind() const { return m_Kind; }

  // Empty when the server answers; otherwise why it does not.
  const std::string& error() const { return m_sError; }

  // What a client needs to reach this server and only it.
  Environment ClientEnvironment() const;

  // Ends the server as a crash or a restart does: its clients lose their
  // connection and the socket stops answering.  The recordings stop with it.
  void Stop();
  // Starts it again in the same folder, on the same socket, with the null
  // sink back as the default; true once it accepts clients (otherwise error()
  // says why), without waiting for anything else.  A monitor recording that
  // was running when the server stopped goes on in the same file, which lacks
  // the outage: what it gains after RecordedFrames() at the return was
  // recorded after the return, from when the recorder's first frames came.
  bool Start();

  // Records the sink's monitor, signed 16-bit little-endian stereo at 44100
  // Hz without a header, into `rawFile`.  Returns once the first frames have
  // arrived: from then on the file grows with the sink's clock, silence
  // included, so a frame's index is its time since this call.
  bool StartRecording(const std::string& rawFile);
  // Frames recorded so far.
  size_t RecordedFrames() const;
  // Records one playback stream alone, in the same format, into `rawFile`,
  // from now until StopRecording.
  bool StartStreamRecording(int streamIndex, const std::string& rawFile);
  // Ends both recordings.
  void StopRecording();

  // The playback streams now connected.
  std::vector<ServerStream> Streams() const;

  // The server's own messages.
  std::string Log() const;

 private:
  bool Launch();
  bool LaunchPulseAudio(const Environment& env);
  bool LaunchPipeWire(const Environment& env);
  bool Answers(int timeoutMs);
  bool StartMonitorRecorder(bool append);
  void Fail(const std::string& why);

  ServerKind m_Kind;
  std::string m_sFolder;
  std::string m_sSocket;
  std::string m_sRecording;
  std::string m_sError;
  bool m_bResumeRecording = false;
  Child m_Bus;  // PipeWire's: the session bus, which outlives the server's restarts
  // The server's processes, in their order of start; stopped in reverse.
  std::vector<Child> m_Server;
  Child m_Recorder;
  Child m_StreamRecorder;
};

}  // namespace desktop
