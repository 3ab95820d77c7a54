#include "SoundServer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/FileText.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

const char kSink[] = "gameshell";

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFile(path, text);
}

// The value of `key = "value"` on a line of pactl's listing.
bool Property(const std::string& line, const std::string& key, std::string* value) {
  const std::string lead = key + " = \"";
  const size_t at = line.find(lead);
  if (at == std::string::npos) return false;
  const size_t start = at + lead.size();
  const size_t end = line.rfind('"');
  if (end == std::string::npos || end < start) return false;
  *value = line.substr(start, end - start);
  return true;
}

}  // namespace

ServerKind ServerKindOfThisRun() {
  const char* kind = std::getenv("GAMESHELL_SOUND_SERVER");
  return kind != nullptr && std::string(kind) == "pipewire" ? ServerKind::kPipeWire : ServerKind::kPulseAudio;
}

const char* ServerKindName(ServerKind kind) {
  return kind == ServerKind::kPipeWire ? "pipewire" : "pulseaudio";
}

SoundServer::SoundServer(const std::string& folder, ServerKind kind) : m_Kind(kind), m_sFolder(folder) {
  const std::string run = folder + "/run", home = folder + "/home";
  fs::create_directories(run);
  fs::create_directories(home);
  // The servers refuse a runtime folder others may enter.
  chmod(run.c_str(), 0700);
  // PipeWire's PulseAudio server puts its socket where its clients look.
  m_sSocket = kind == ServerKind::kPipeWire ? run + "/pulse/native" : run + "/native";
  WriteText(folder + "/server.pa", std::string("load-module module-null-sink sink_name=") + kSink +
                                       " format=s16le rate=44100 channels=2\n"
                                       "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                                       m_sSocket + "\nset-default-sink " + kSink + "\n");
  WriteText(folder + "/client.conf", "autospawn = no\n");
  Launch();
}

SoundServer::~SoundServer() {
  Stop();
  m_Bus.Stop();
}

Environment SoundServer::ClientEnvironment() const {
  return {
      {"PULSE_SERVER", "unix:" + m_sSocket},
      {"PULSE_CLIENTCONFIG", m_sFolder + "/client.conf"},
      {"XDG_RUNTIME_DIR", m_sFolder + "/run"},
  };
}

void SoundServer::Fail(const std::string& why) {
  m_sError = std::string(ServerKindName(m_Kind)) + ": " + why + ":\n" + Log();
}

bool SoundServer::Launch() {
  m_sError.clear();
  const std::string home = m_sFolder + "/home";
  Environment env = ClientEnvironment();
  env["HOME"] = home;
  env["XDG_CONFIG_HOME"] = home + "/.config";
  env["XDG_STATE_HOME"] = home + "/.local/state";
  env["XDG_DATA_HOME"] = home + "/.local/share";
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  env["DBUS_SESSION_BUS_ADDRESS"] = "";
  env["PULSE_SERVER"] = "";
  env["PIPEWIRE_RUNTIME_DIR"] = "";
  env["PIPEWIRE_REMOTE"] = "";
  return m_Kind == ServerKind::kPipeWire ? LaunchPipeWire(env) : LaunchPulseAudio(env);
}

bool SoundServer::LaunchPulseAudio(const Environment& env) {
  // The null sink, the socket and the default come from the script, before
  // the first client is accepted.
  m_Server.emplace_back(std::vector<std::string>{"pulseaudio", "--daemonize=no", "--system=no",
                                                 "--use-pid-file=no", "--exit-idle-time=-1", "--realtime=no",
                                                 "--high-priority=no", "-n", "-F", m_sFolder + "/server.pa"},
                        env, m_sFolder + "/server.log");
  if (m_Server.back().pid() < 0) {
    Fail("could not be started");
    return false;
  }
  return Answers(15000);
}

bool SoundServer::LaunchPipeWire(const Environment& serverEnv) {
  Environment env = serverEnv;
  const std::string run = m_sFolder + "/run";
  // The session manager links streams to sinks only with a session bus.  The
  // bus is the desktop's, not the sound server's: it stays through restarts.
  // Started here rather than forked off, so it ends with the test.
  const std::string bus = run + "/bus";
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus;
  if (!m_Bus.Running()) {
    m_Bus = Child({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}, env,
                  m_sFolder + "/bus.log");
    if (!WaitUntil([&] { return !m_Bus.Running() || fs::exists(bus); }, 10000) || !m_Bus.Running()) {
      Fail("the session bus did not start");
      return false;
    }
  }
  // Its graph's cycle no shorter than 2048 frames (43 ms): on a busy machine
  // with no real-time priority, the short cycles its clients ask for are
  // missed, and each missed cycle drops frames from the recording.  The null
  // sink is the server's own, there from its start as a sound card is on a
  // player's desktop: one made by a client after the start races the game's
  // streams coming back, and the session manager may hang on streams that
  // found no sink.
  const std::string config = m_sFolder + "/home/.config/pipewire/pipewire.conf.d";
  fs::create_directories(config);
  WriteText(config + "/gameshell.conf", R"(context.properties = {
  default.clock.quantum = 2048
  default.clock.min-quantum = 2048
}
context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = ")" + std::string(kSink) + R"("
      media.class = Audio/Sink
      audio.rate = 44100
      audio.channels = 2
      audio.position = [ FL FR ]
      monitor.channel-volumes = true
    }
  }
]
)");
  const std::pair<const char*, const char*> programs[] = {
      {"pipewire", "server.log"}, {"wireplumber", "session.log"}, {"pipewire-pulse", "pulse.log"}};
  for (const auto& [program, log] : programs) {
    m_Server.emplace_back(std::vector<std::string>{program}, env, m_sFolder + "/" + log);
    if (m_Server.back().pid() < 0) {
      Fail(std::string(program) + " could not be started");
      return false;
    }
    // Its clients give up at once when its socket is not there yet.
    if (m_Server.size() == 1 &&
        (!WaitUntil([&] { return !m_Server[0].Running() || fs::exists(run + "/pipewire-0"); }, 10000) ||
         !m_Server[0].Running())) {
      Fail("pipewire did not open its socket");
      return false;
    }
    // The PulseAudio server last, once the session manager has made the sink
    // the default: a game retrying all the while connects the moment it
    // starts, and its streams, arriving before the session manager is ready,
    // were seen never to be linked, and to hang the session manager.
    if (m_Server.size() == 2 &&
        !WaitUntil(
            [&] {
              return !m_Server[1].Running() ||
                     RunTool({"pw-metadata", "0", "default.audio.sink"}, env, m_sFolder, 5000)
                             .out.find(std::string("\"name\":\"") + kSink + "\"") != std::string::npos;
            },
            15000)) {
      Fail("the session manager did not make the null sink the default");
      return false;
    }
  }
  if (!Answers(15000)) return false;
  const Environment client = ClientEnvironment();
  // The session manager makes the only sink the default in its own time.
  if (!WaitUntil(
          [&] {
            return RunTool({"pactl", "get-default-sink"}, client, m_sFolder).out == std::string(kSink) + "\n";
          },
          10000)) {
    Fail("the null sink did not become the default");
    return false;
  }
  return true;
}

bool SoundServer::Answers(int timeoutMs) {
  const bool up = WaitUntil(
      [&] {
        for (Child& process : m_Server)
          if (!process.Running()) return true;
        return RunTool({"pactl", "info"}, ClientEnvironment(), m_sFolder, 5000).status == 0;
      },
      timeoutMs);
  for (Child& process : m_Server)
    if (!process.Running()) {
      Fail("a server process ended at start");
      return false;
    }
  if (!up) Fail("does not answer");
  return up;
}

void SoundServer::Stop() {
  const bool resume = m_Recorder.Running();
  StopRecording();
  m_bResumeRecording = resume;
  for (auto it = m_Server.rbegin(); it != m_Server.rend(); ++it) it->Stop();
  m_Server.clear();
}

bool SoundServer::Start() {
  if (!m_Server.empty()) Stop();
  if (!Launch()) return false;
  if (m_bResumeRecording && !StartMonitorRecorder(true)) {
    Fail("the monitor recording did not resume");
    return false;
  }
  return true;
}

bool SoundServer::StartRecording(const std::string& rawFile) {
  StopRecording();
  m_sRecording = rawFile;
  return StartMonitorRecorder(false);
}

bool SoundServer::StartMonitorRecorder(bool append) {
  // A short fragment, so the file follows the sink closely.  The shell only
  // opens the file (appending after a restart) and becomes the recorder.
  m_Recorder = Child({"sh", "-c", std::string("exec parec \"$@\" ") + (append ? ">>" : ">") + " \"$0\"",
                      m_sRecording, "--device=" + std::string(kSink) + ".monitor", "--raw", "--format=s16le",
                      "--rate=44100", "--channels=2", "--latency-msec=20"},
                     ClientEnvironment(), m_sFolder + "/recorder.log");
  // After a restart the caller times the server's return: no waiting for
  // the first frames (a null sink's monitor may take a second or two).
  if (append) return m_Recorder.Running();
  return WaitUntil([&] { return !m_Recorder.Running() || RecordedFrames() > 0; }, 10000) &&
         m_Recorder.Running();
}

size_t SoundServer::RecordedFrames() const {
  std::error_code ec;
  const auto size = fs::file_size(m_sRecording, ec);
  return ec ? 0 : static_cast<size_t>(size) / (2 * kChannels);
}

bool SoundServer::StartStreamRecording(int streamIndex, const std::string& rawFile) {
  m_StreamRecorder = Child({"parec", "--monitor-stream=" + std::to_string(streamIndex), "--raw",
                            "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=20"},
                           ClientEnvironment(), rawFile, m_sFolder + "/stream-recorder.log");
  return m_StreamRecorder.Running();
}

void SoundServer::StopRecording() {
  m_bResumeRecording = false;
  // parec writes out what it holds when told to stop.
  m_Recorder.Stop();
  m_StreamRecorder.Stop();
}

std::vector<ServerStream> SoundServer::Streams() const {
  std::vector<ServerStream> streams;
  const ToolResult listing = RunTool({"pactl", "list", "sink-inputs"}, ClientEnvironment(), m_sFolder);
  std::istringstream lines(listing.out);
  std::string line, value;
  while (std::getline(lines, line)) {
    if (line.rfind("Sink Input #", 0) == 0) {
      streams.emplace_back();
      streams.back().index = std::atoi(line.c_str() + 12);
    } else if (streams.empty()) {
      continue;
    } else if (Property(line, "application.process.id", &value)) {
      streams.back().pid = std::atoi(value.c_str());
    } else if (Property(line, "application.name", &value)) {
      streams.back().application = value;
    } else if (Property(line, "media.name", &value)) {
      streams.back().media = value;
    } else if (line.find("Sample Spec") != std::string::npos && line.find(": ") != std::string::npos) {
      // pactl's "Sample Spec…: s16le 2ch 44100Hz" line.
      streams.back().sampleSpec = line.substr(line.find(": ") + 2);
    }
  }
  return streams;
}

std::string SoundServer::Log() const {
  std::string log = testsupport::ReadFile(m_sFolder + "/server.log");
  for (const char* part : {"bus", "session", "pulse"}) {
    const std::string text = testsupport::ReadFile(m_sFolder + "/" + part + ".log");
    if (!text.empty()) log += std::string("--- ") + part + "\n" + text;
  }
  return log;
}

}  // namespace desktop
