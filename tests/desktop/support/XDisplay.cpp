/*
 * Starts Xvfb with -displayfd, so the server picks a free display and reports its number over a
 * pipe. Optionally it then starts openbox and waits until the window manager announces itself on
 * the root window. Every query runs a command-line tool (xdotool, xwininfo, xprop, ffmpeg) with
 * DISPLAY set to this server and parses its output. The destructor stops the window manager before
 * the server.
 */
#include "XDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/FileText.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

// The display number the server writes on its descriptor once it listens.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
  // Reads until a newline arrives, poll times out, or the pipe reaches end of file. Each poll gets
  // the full timeout, and only the text before the newline is returned: "12\n" gives "12", and no
  // newline gives "".
  std::string text;
  pollfd p{fd, POLLIN, 0};
  while (text.find('\n') == std::string::npos && poll(&p, 1, timeoutMs) > 0) {
    char buffer[32];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

int Field(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  // Returns -1 when the label is missing; otherwise atoi reads the number after it, skipping
  // spaces, so "Width: 640" gives 640.
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// The quoted value of an xprop line `NAME(TYPE) = "value"`.
std::string Quoted(const std::string& text, const std::string& property) {
  std::smatch m;
  // The value may contain backslash-escaped quotes, which are returned as written. The property
  // name goes into the expression unchanged.
  if (std::regex_search(text, m, std::regex(property + R"(\([^)]*\) = "((?:[^"\\]|\\.)*)\")")))
    return m[1].str();
  return std::string();
}

}  // namespace

uint32_t Image::Pixel(int x, int y) const {
  // Row-major with 3 bytes per pixel. With width 4, pixel (2,1) starts at 3*(1*4+2) = 18; callers
  // keep x and y inside the image.
  const size_t at = 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
  return uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
}

int Image::WidestRun(uint32_t colour) const {
  int widest = 0;
  for (int y = 0; y < height; ++y) {
    int run = 0;
    for (int x = 0; x < width; ++x) {
      // A pixel of another colour, or the start of a new row, resets the run to 0.
      run = Pixel(x, y) == colour ? run + 1 : 0;
      widest = std::max(widest, run);
    }
  }
  return widest;
}

XDisplay::XDisplay(const std::string& folder, bool windowManager) : m_sFolder(folder) {
  fs::create_directories(folder + "/home");
  int fds[2];
  // With O_CLOEXEC, neither end of the pipe leaks into other children.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    m_sError = "no pipe";
    return;
  }
  const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
  // -displayfd 3 makes Xvfb write its display number on descriptor 3, with the pipe's write end
  // handed to Child. -nolisten tcp keeps the server local, and -noreset keeps it from resetting
  // when its last client leaves.
  m_Server = Child({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                   {{"DISPLAY", ""}}, folder + "/server.log", std::string(), fds[1]);
  // Closing this process's copy of the write end lets read return 0 if the server exits before
  // writing.
  close(fds[1]);
  const std::string number = ReadDisplayNumber(fds[0], 15000);
  close(fds[0]);
  if (number.empty()) {
    m_sError = "the X server did not start:\n" + testsupport::ReadFile(folder + "/server.log");
    return;
  }
  m_sName = ":" + number;
  if (!windowManager) return;

  Environment env = ClientEnvironment();
  env["HOME"] = folder + "/home";
  env["XDG_CONFIG_HOME"] = folder + "/home/.config";
  // HOME and the config folder sit inside the scratch folder, and the empty bus address keeps
  // openbox off any session bus.
  env["DBUS_SESSION_BUS_ADDRESS"] = "";
  m_WindowManager = Child({"openbox", "--sm-disable"}, env, folder + "/window-manager.log");
  // An EWMH manager announces itself on the root window.
  const bool up = WaitUntil(
      [&] {
        // The wait ends early if openbox exits; otherwise it ends once xprop shows the check
        // window's id.
        return !m_WindowManager.Running() ||
               Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
                   std::string::npos;
      },
      15000);
  if (!m_WindowManager.Running() || !up)
    m_sError = "the window manager did not start:\n" + testsupport::ReadFile(folder + "/window-manager.log");
}

XDisplay::~XDisplay() {
  m_WindowManager.Stop();
  m_Server.Stop();
}

Environment XDisplay::ClientEnvironment() const {
  return {{"DISPLAY", m_sName}, {"WAYLAND_DISPLAY", ""}};
}

ToolResult XDisplay::Tool(const std::vector<std::string>& argv) const {
  return RunTool(argv, ClientEnvironment(), m_sFolder);
}

std::vector<unsigned long> XDisplay::FindWindows(const std::string& titlePattern, int timeoutMs) const {
  std::vector<unsigned long> windows;
  WaitUntil(
      [&] {
        // xdotool prints decimal window ids, one per line. The first poll that finds any ends the
        // wait, so the list holds that poll's ids alone.
        std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--name", titlePattern}).out);
        unsigned long id;
        while (ids >> id) windows.push_back(id);
        return !windows.empty();
      },
      timeoutMs);
  return windows;
}

WindowInfo XDisplay::Describe(unsigned long window) const {
  WindowInfo info;
  const std::string id = std::to_string(window);
  // Fields stay -1 and viewable stays false when xwininfo fails or lacks a line.
  const std::string geometry = Tool({"xwininfo", "-id", id}).out;
  info.x = Field(geometry, "Absolute upper-left X:");
  info.y = Field(geometry, "Absolute upper-left Y:");
  info.width = Field(geometry, "Width:");
  info.height = Field(geometry, "Height:");
  info.viewable = geometry.find("Map State: IsViewable") != std::string::npos;
  const std::string props = Tool({"xprop", "-id", id, "WM_NAME", "WM_ICON_NAME"}).out;
  info.title = Quoted(props, "WM_NAME");
  info.iconTitle = Quoted(props, "WM_ICON_NAME");
  return info;
}

unsigned long XDisplay::ActiveWindow() const {
  const ToolResult r = Tool({"xdotool", "getactivewindow"});
  // A failed xdotool call, for example with no active window, gives 0.
  return r.status == 0 ? std::strtoul(r.out.c_str(), nullptr, 10) : 0;
}

bool XDisplay::Type(const std::vector<std::string>& keys) const {
  // --clearmodifiers keeps modifiers already held from changing the keys, with 50 ms between keys.
  std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers", "--delay", "50"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return Tool(argv).status == 0;
}

Image XDisplay::Grab(int x, int y, int width, int height) const {
  Image image;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string at = m_sName + "+" + std::to_string(x) + "," + std::to_string(y);
  // ffmpeg grabs one frame starting at display+x,y and writes it as raw rgb24 to stdout.
  const ToolResult r =
      Tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
            size, "-i", at, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  const size_t expected = 3 * static_cast<size_t>(width) * static_cast<size_t>(height);
  // The output must match exactly: 100x50 needs 15000 bytes, and any other size returns an empty
  // Image.
  if (r.status != 0 || r.out.size() != expected) return image;
  image.width = width;
  image.height = height;
  image.rgb.assign(r.out.begin(), r.out.end());
  return image;
}

}  // namespace desktop
