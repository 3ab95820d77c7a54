/*
 * Sets up a headless sway session that runs as nobody, waits until its Wayland and command sockets
 * appear, then has sway run a script that opens XWayland to this process's user and reports the
 * display name. The later queries rely on m_sSocket, m_sIpc and m_sX, which stay empty when
 * error() is set. Windows are read from sway's JSON tree through swaymsg and a small Python walk,
 * and screenshots come from grim as PPM. The destructor stops the compositor, then kills any
 * process still running on this session's configuration.
 */
#include "WaylandSession.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/FileText.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

// These are the user and group that setpriv switches the compositor to; the constructor hands the
// session's folders and config to them with chown.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// One line per window of sway's tree: focused, urgent, shell, x, y, width,
// height and title, tab-separated.
const char kListViews[] = R"(
import json, sys
def walk(node):
    if node.get("type") in ("con", "floating_con") and node.get("shell"):
        r = node.get("rect", {})
        print("\t".join(str(v) for v in (int(node.get("focused", False)), int(node.get("urgent", False)),
              node["shell"], r.get("x", 0), r.get("y", 0), r.get("width", 0), r.get("height", 0),
              (node.get("name") or "").replace("\t", " ").replace("\n", " "))))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
)";

// Environment variables of the tests' own run that no session program must
// inherit: the SDL library probe and its library path, the caller's desktop.
Environment Clean() {
  // WaylandEnvironment and XWaylandEnvironment erase the two library entries again so their
  // clients keep this process's values, while the compositor and the tools get the whole list.
  return {{"LD_PRELOAD", ""},          {"LD_LIBRARY_PATH", ""}, {"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""},     {"SWAYSOCK", ""},        {"DESKTOP_STARTUP_ID", ""},
          {"XDG_ACTIVATION_TOKEN", ""}};
}

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFile(path, text);
}

// Prefixes argv with setpriv so the command runs with nobody's real and effective ids and no
// supplementary groups.
std::vector<std::string> AsNobody(std::vector<std::string> argv) {
  std::vector<std::string> all = {"setpriv", "--reuid=" + std::to_string(kNobody),
                                  "--regid=" + std::to_string(kNogroup), "--clear-groups"};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

}  // namespace

WaylandSession::WaylandSession() {
  const std::string top = m_Folder.path();
  m_sRuntime = top + "/run";
  const std::string home = top + "/home";
  fs::create_directories(m_sRuntime);
  fs::create_directories(home);
  // The config gives the headless output 800x600, turns XWayland on, and lets activation focus a
  // window only under the "smart" rule.
  WriteText(top + "/config", "output HEADLESS-1 resolution " + std::to_string(kWidth) + "x" +
                                 std::to_string(kHeight) +
                                 "\n"
                                 "xwayland enable\n"
                                 "focus_on_window_activation smart\n");
  // Ownership must pass to nobody before the compositor starts as that user. Because chown needs
  // root, a run without it stops here with error() set and no compositor.
  for (const std::string& path : {top, m_sRuntime, home, top + "/config"})
    if (chown(path.c_str(), kNobody, kNogroup) != 0) {
      m_sError = "cannot hand " + path + " to nobody (the session needs root)";
      return;
    }
  chmod(top.c_str(), 0755);
  // A runtime directory is expected to be private to its owner.
  chmod(m_sRuntime.c_str(), 0700);

  Environment env = Clean();
  env["XDG_RUNTIME_DIR"] = m_sRuntime;
  env["HOME"] = home;
  // A headless backend with no input devices and the software renderer, so the session needs no
  // GPU or seat.
  env["WLR_BACKENDS"] = "headless";
  env["WLR_LIBINPUT_NO_DEVICES"] = "1";
  env["WLR_RENDERER"] = "pixman";
  m_Compositor = Child(AsNobody({"sway", "-c", top + "/config"}), env, top + "/compositor.log");

  // Polls the runtime folder for up to 20 s. The Wayland socket is the "wayland-N" entry without a
  // dot, which skips its ".lock" file, and the command socket is "sway-ipc.*". Both must exist
  // before any swaymsg call.
  const bool up = WaitUntil(
      [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_sRuntime, ec)) {
          const std::string name = entry.path().filename().string();
          if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) m_sSocket = entry.path();
          if (name.rfind("sway-ipc.", 0) == 0) m_sIpc = entry.path();
        }
        return !m_sSocket.empty() && !m_sIpc.empty();
      },
      20000);
  if (!up) {
    m_sError = "the compositor did not start:\n" + testsupport::ReadFile(top + "/compositor.log");
    return;
  }
  // XWayland's display is known inside the session only; and it lets in its
  // own user alone, while the tests' X clients run as this process's.
  const std::string displayFile = m_sRuntime + "/x-display";
  // (sway would read a ";" in the command as its own separator.)
  const std::string script = top + "/x-display.sh";
  // If the user lookup fails, the script grants access to "root" instead.
  const passwd* self = getpwuid(geteuid());
  // Run through sway, the script sees the session's DISPLAY. It grants this process's user access
  // through xhost, logging to xhost.log, then writes the display and a newline to x-display.
  WriteText(script, "xhost +si:localuser:" + std::string(self != nullptr ? self->pw_name : "root") + " >'" +
                        m_sRuntime + "/xhost.log' 2>&1\necho \"$DISPLAY\" >'" + displayFile + "'\n");
  // The whole command goes to sway as a single exec argument, with the script path in single
  // quotes.
  const ToolResult exec = SwayMsg({"exec", "sh '" + script + "'"});
  const bool x = exec.status == 0 && WaitUntil(
                                         [&] {
                                           const std::string text = testsupport::ReadFile(displayFile);
                                           // Waits for a whole line, at least ":N" plus its
                                           // newline (3 bytes), so a half-written file is never
                                           // taken.
                                           if (text.size() < 3 || text.back() != '\n') return false;
                                           m_sX = text.substr(0, text.size() - 1);
                                           return true;
                                         },
                                         20000);
  // Anything that does not start with ':' counts as failure. The error then collects swaymsg's
  // status and output and the xhost log.
  if (!x || m_sX.empty() || m_sX[0] != ':')
    m_sError = "XWayland did not start (swaymsg: " + std::to_string(exec.status) + " " + exec.out + exec.err +
               ") " + testsupport::ReadFile(m_sRuntime + "/xhost.log");
}

WaylandSession::~WaylandSession() {
  m_Compositor.Stop();
  // While it waits for XWayland to come up the compositor holds back
  // SIGTERM; whatever still runs on this session's configuration is ended
  // outright.
  const std::string config = m_Folder.path() + "/config";
  std::error_code ec;
  // Only numeric /proc entries are processes; each one's cmdline is checked against this session's
  // config path.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = testsupport::ReadFile(entry.path().string() + "/cmdline");
    // cmdline separates arguments with NUL bytes; turning them into spaces lets
    // "sway\0-c\0<config>\0" match the prefix "sway -c <config>".
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.rfind("sway -c " + config, 0) == 0) kill(std::stoi(name), SIGKILL);
  }
}

Environment WaylandSession::WaylandEnvironment() const {
  Environment env = Clean();
  env.erase("LD_PRELOAD");
  env.erase("LD_LIBRARY_PATH");
  env["WAYLAND_DISPLAY"] = m_sSocket;
  return env;
}

// Clean leaves WAYLAND_DISPLAY empty here, so the client has to use XWayland.
Environment WaylandSession::XWaylandEnvironment() const {
  Environment env = Clean();
  env.erase("LD_PRELOAD");
  env.erase("LD_LIBRARY_PATH");
  env["DISPLAY"] = m_sX;
  return env;
}

// Tools run without the library preload and with only the Wayland socket set.
Environment WaylandSession::ToolEnvironment() const {
  Environment env = Clean();
  env["WAYLAND_DISPLAY"] = m_sSocket;
  return env;
}

ToolResult WaylandSession::Tool(const std::vector<std::string>& argv, const Environment& env) const {
  return RunTool(argv, env, m_Folder.path());
}

ToolResult WaylandSession::SwayMsg(const std::vector<std::string>& args) const {
  // The command socket is passed explicitly because Clean empties SWAYSOCK.
  std::vector<std::string> argv = {"swaymsg", "-s", m_sIpc};
  argv.insert(argv.end(), args.begin(), args.end());
  return Tool(argv, Clean());
}

std::vector<View> WaylandSession::Views() const {
  const ToolResult tree = SwayMsg({"-r", "-t", "get_tree"});
  std::vector<View> views;
  if (tree.status != 0) return views;
  // The tree goes through a file, and the script and file are passed to sh as $0 and $1, so
  // neither is pasted into the shell command text.
  const std::string json = m_Folder.File("tree.json");
  WriteText(json, tree.out);
  const ToolResult lines = Tool({"sh", "-c", "python3 -c \"$0\" < \"$1\"", kListViews, json}, Clean());
  std::istringstream in(lines.out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    // Lines with fewer than 7 fields are skipped. An empty title yields exactly 7, because getline
    // makes no trailing empty field: "1\t0\txdg_shell\t0\t0\t800\t600\t" gives title "".
    if (f.size() < 7) continue;
    View v;
    v.focused = f[0] == "1";
    v.urgent = f[1] == "1";
    v.shell = f[2];
    v.x = std::atoi(f[3].c_str());
    v.y = std::atoi(f[4].c_str());
    v.width = std::atoi(f[5].c_str());
    v.height = std::atoi(f[6].c_str());
    v.title = f.size() > 7 ? f[7] : std::string();
    views.push_back(v);
  }
  return views;
}

std::vector<View> WaylandSession::FindViews(const std::string& titlePattern, int timeoutMs) const {
  // std::regex throws on an invalid pattern.
  const std::regex pattern(titlePattern);
  std::vector<View> found;
  WaitUntil(
      [&] {
        // Each poll rebuilds the list, so a timeout returns the empty result of the last poll.
        found.clear();
        for (const View& v : Views())
          if (std::regex_search(v.title, pattern)) found.push_back(v);
        return !found.empty();
      },
      timeoutMs);
  return found;
}

std::string WaylandSession::ActivationToken() const {
  const ToolResult r = Tool({WAYLAND_ACTIVATION_TOKEN_TOOL}, ToolEnvironment());
  // Only the first line of the tool's output is kept; output under 2 bytes counts as failure.
  if (r.status != 0 || r.out.size() < 2) return std::string();
  return r.out.substr(0, r.out.find('\n'));
}

bool WaylandSession::Close(const std::string& titlePattern) const {
  // The pattern goes inside sway's title criterion, which sway treats as a regular expression.
  // Success means only that swaymsg exited with status 0.
  const ToolResult r = SwayMsg({"[title=\"" + titlePattern + "\"]", "kill"});
  return r.status == 0;
}

Image WaylandSession::Screenshot() const {
  Image image;
  const std::string file = m_Folder.File("shot.ppm");
  if (Tool({"grim", "-t", "ppm", file}, ToolEnvironment()).status != 0) return image;
  const std::string data = testsupport::ReadFile(file);
  // P6, width, height, maximum 255, then the pixels.
  std::istringstream in(data);
  std::string magic;
  int maximum = 0;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  // For 800x600 that is 1,440,000 bytes.
  const size_t size = 3 * static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const size_t at = static_cast<size_t>(in.tellg());
  // Another format, a maximum other than 255, or a short file yields an empty Image.
  if (magic != "P6" || maximum != 255 || data.size() < at + size) return Image();
  image.rgb.assign(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
  return image;
}

}  // namespace desktop
