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

// A private sound server in `folder` (created; the caller removes it): one
// null sink that is the default, reachable only through a socket in the
// folder, with no autospawn, no D-Bus and no X11 links, so the user's own
// session (if any) is neither used nor disturbed.  It runs as root as well.
class SoundServer {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;

  explicit SoundServer(const std::string& folder);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Empty when the server answers; otherwise why it does not.
  const std::string& error() const { return m_sError; }

  // What a client needs to reach this server and only it.
  Environment ClientEnvironment() const;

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
  std::string m_sFolder;
  std::string m_sSocket;
  std::string m_sRecording;
  std::string m_sError;
  Child m_Server;
  Child m_Recorder;
  Child m_StreamRecorder;
};

}  // namespace desktop
