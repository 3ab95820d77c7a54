#pragma once

namespace dialogs {

// Whether a graphical desktop can be reached: WAYLAND_DISPLAY names a
// compositor socket that accepts a connection, or DISPLAY names a local X
// server whose socket accepts one (a remote X display is taken on trust).  A
// variable that is set but stale (an ssh session without forwarding, say)
// must not swallow an alert: the dialog programs report that as "Cancel".
bool DesktopReachable();

}  // namespace dialogs
