#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Child.h"

namespace desktop {

// A screenshot: rows of RGB pixels, top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t Pixel(int x, int y) const;  // 0xRRGGBB
  // The widest run of one colour in any row.
  int WidestRun(uint32_t colour) const;
};

struct WindowInfo {
  int x = 0, y = 0;  // on the screen
  int width = 0, height = 0;
  bool viewable = false;
  std::string title;      // WM_NAME
  std::string iconTitle;  // WM_ICON_NAME
};

// A private X server (a virtual frame buffer, 800x600 in 24-bit colour) on a
// display number the server picks itself among the free ones, so two tests
// can each have one; with `windowManager`, a small EWMH window manager runs
// on it, so windows get focus and can be activated.  Its scratch files go
// into `folder` (created; the caller removes it).
class XDisplay {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  XDisplay(const std::string& folder, bool windowManager);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  const std::string& error() const { return m_sError; }
  // ":N"
  const std::string& name() const { return m_sName; }
  Environment ClientEnvironment() const;

  // Ids of the windows whose title matches the regular expression; empty
  // when none appears within `timeoutMs`.
  std::vector<unsigned long> FindWindows(const std::string& titlePattern, int timeoutMs) const;
  WindowInfo Describe(unsigned long window) const;
  // The window manager's active window, 0 when none.
  unsigned long ActiveWindow() const;
  // Types keys (xdotool's names, for example "Return", "shift+Tab") into
  // whatever has the focus.
  bool Type(const std::vector<std::string>& keys) const;
  // The pixels of a rectangle of the screen; empty on failure.
  Image Grab(int x, int y, int width, int height) const;

 private:
  ToolResult Tool(const std::vector<std::string>& argv) const;

  std::string m_sFolder;
  std::string m_sName;
  std::string m_sError;
  Child m_Server;
  Child m_WindowManager;
};

}  // namespace desktop
