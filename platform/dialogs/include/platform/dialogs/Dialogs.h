#pragma once

namespace dialogs {

// Alert types; only the note alert is used.
enum { kAlertNoteAlert = 1 };

// Buttons, as numbered in an alert's result.
enum : short { kAlertStdAlertOKButton = 1, kAlertStdAlertCancelButton = 2 };

struct AlertParams {
  bool cancelButton = false;  // show Cancel next to OK
};

// Shows a modal alert with a heading and a text and waits until the user
// dismisses it: as a desktop dialog (a reachable display named by
// WAYLAND_DISPLAY or DISPLAY, and zenity or kdialog on PATH), else on the
// controlling terminal.  Returns 0 when it was shown, with the button pressed in
// *itemHit; non-zero when no alert could be shown.  Without a desktop or a
// terminal the text goes to standard error and the answer is Cancel.
int StandardAlert(int alertType, const char* heading, const char* text, const AlertParams* params,
                  short* itemHit);

// Shows a note on the desktop without waiting for it: the dialog program
// runs in a session of its own and may outlive the caller.  Returns 0 when it
// was started, -1 when there is no desktop dialog to show it with.
int ShowDesktopNotice(const char* heading, const char* text);

// Hands a web address to the user's default handler (xdg-open) without
// waiting for it.  Returns 0 when the handler was started.  An address that
// is empty, starts with '-', or holds anything but printable ASCII without
// blanks is refused.
int OpenURL(const char* address);

}  // namespace dialogs
