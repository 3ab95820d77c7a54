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
  std::ofstream(path) << text;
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

SoundServer::SoundServer(const std::string& folder) : m_sFolder(folder) {
  const std::string run = folder + "/run", home = folder + "/home";
  fs::create_directories(run);
  fs::create_directories(home);
  // The server refuses a runtime folder others may enter.
  chmod(run.c_str(), 0700);
  m_sSocket = run + "/native";
  WriteText(folder + "/server.pa", std::string("load-module module-null-sink sink_name=") + kSink +
                                       " format=s16le rate=44100 channels=2\n"
                                       "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                                       m_sSocket + "\nset-default-sink " + kSink + "\n");
  WriteText(folder + "/client.conf", "autospawn = no\n");

  Environment env = ClientEnvironment();
  env["HOME"] = home;
  env["XDG_CONFIG_HOME"] = home + "/.config";
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  env["DBUS_SESSION_BUS_ADDRESS"] = "";
  env["PULSE_SERVER"] = "";
  m_Server = Child({"pulseaudio", "--daemonize=no", "--system=no", "--use-pid-file=no", "--exit-idle-time=-1",
                    "--realtime=no", "--high-priority=no", "-n", "-F", folder + "/server.pa"},
                   env, folder + "/server.log");
  if (m_Server.pid() < 0) {
    m_sError = "pulseaudio could not be started";
    return;
  }
  const bool up = WaitUntil(
      [&] {
        return !m_Server.Running() ||
               RunTool({"pactl", "info"}, ClientEnvironment(), m_sFolder, 5000).status == 0;
      },
      15000);
  if (!m_Server.Running())
    m_sError = "pulseaudio ended at start:\n" + Log();
  else if (!up)
    m_sError = "pulseaudio does not answer:\n" + Log();
}

SoundServer::~SoundServer() {
  StopRecording();
  m_Server.Stop();
}

Environment SoundServer::ClientEnvironment() const {
  return {
      {"PULSE_SERVER", "unix:" + m_sSocket},
      {"PULSE_CLIENTCONFIG", m_sFolder + "/client.conf"},
      {"XDG_RUNTIME_DIR", m_sFolder + "/run"},
  };
}

bool SoundServer::StartRecording(const std::string& rawFile) {
  StopRecording();
  m_sRecording = rawFile;
  // A short fragment, so the file follows the sink closely.
  m_Recorder = Child({"parec", "--device=" + std::string(kSink) + ".monitor", "--raw", "--format=s16le",
                      "--rate=44100", "--channels=2", "--latency-msec=20"},
                     ClientEnvironment(), rawFile, m_sFolder + "/recorder.log");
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
  return testsupport::ReadFile(m_sFolder + "/server.log");
}

}  // namespace desktop
