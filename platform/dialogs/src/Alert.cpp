/*
 * Shows an alert by trying a desktop dialog program first, then the controlling terminal, then
 * standard error. DesktopProgram picks zenity over kdialog, but only once a display is reachable.
 * DesktopAlert builds that program's arguments, runs it and maps its exit status to a button. When
 * that returns -1, TerminalAlert writes a prompt to /dev/tty and reads one line back.
 * ShowDesktopNotice uses the same program choice but starts the dialog detached and leaves reaping
 * to a background thread.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Display.h"
#include "Spawn.h"
#include "platform/dialogs/Dialogs.h"

namespace dialogs {
namespace {

// The desktop dialog program and its kind, or empty.
std::string DesktopProgram(bool* isZenity) {
  // Without a reachable display no program is looked up, and *isZenity keeps whatever the caller
  // set.
  if (!DesktopReachable()) return std::string();
  std::string path = FindOnPath("zenity");
  *isZenity = true;
  // kdialog is tried only when zenity is not found; if neither is found, the empty path tells
  // callers there is no desktop dialog.
  if (path.empty()) {
    path = FindOnPath("kdialog");
    *isZenity = false;
  }
  return path;
}

// zenity's text is Pango markup: the heading is set in bold above the text,
// which must then have its markup characters escaped.
std::string ZenityText(const char* heading, const char* text) {
  std::string out = std::string("<b>") + heading + "</b>\n\n";
  // Only the text goes through this loop; for text "a<b" the result ends in "a&lt;b".
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += *p;
    }
  }
  return out;
}

// 0 after a dialog was answered; -1 when none could be shown.
int DesktopAlert(const std::string& program, bool isZenity, const char* heading, const char* text,
                 bool withCancel, short* itemHit) {
  std::vector<std::string> args;
  if (isZenity) {
    // --question gives OK and Cancel; --error gives a single button.
    args = {"zenity", withCancel ? "--question" : "--error", std::string("--title=") + heading, "--no-wrap",
            "--text=" + ZenityText(heading, text)};
    if (withCancel) {
      args.push_back("--ok-label=OK");
      args.push_back("--cancel-label=Cancel");
    }
  } else {
    // kdialog takes the text as a plain argument; --yes-label and --no-label rename the Yes and No
    // buttons of --yesno.
    args = {"kdialog", "--title", heading};
    if (withCancel) {
      args.insert(args.end(), {"--yes-label", "OK", "--no-label", "Cancel", "--yesno", text});
    } else {
      args.insert(args.end(), {"--error", text});
    }
  }
  // Quiet sends the dialog program's standard error to /dev/null, so its messages do not reach the
  // caller's terminal.
  const pid_t pid = Spawn(program, args, true);
  if (pid < 0) return -1;
  const int status = WaitForExit(pid);
  // Any status other than 0 or 1, including -1 for an abnormal end, returns -1 and makes the
  // caller fall back to the terminal.
  if (status == 0) {
    *itemHit = kAlertStdAlertOKButton;
    return 0;
  }
  if (status == 1) {
    // Cancel, or the window was closed.
    *itemHit = withCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;
    return 0;
  }
  return -1;
}

// Loops because write may take only part of the text; an interrupted write is retried, and an
// error or a zero-byte write gives false.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads one answer line; returns its first character, or 0 at end of input.
char ReadAnswer(int fd) {
  char first = 0;
  bool any = false;
  for (;;) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // One byte at a time, so reading stops exactly at the line end and nothing after the answer is
    // taken from the terminal; "yes\n" gives 'y', an empty line gives 0.
    if (n <= 0 || c == '\n' || c == '\r') break;
    if (!any) first = c, any = true;
  }
  return first;
}

int TerminalAlert(int tty, const char* heading, const char* text, bool withCancel, short* itemHit) {
  std::string prompt = std::string("\n") + heading + "\n\n" + text + "\n\n";
  // Without Cancel any answer, even end of input, counts as OK; with Cancel only a line starting
  // with y or Y does.
  prompt += withCancel ? "OK? [y/N] " : "[Press Enter] ";
  if (!WriteAll(tty, prompt)) return -1;
  const char answer = ReadAnswer(tty);
  WriteAll(tty, "\n");
  *itemHit =
      (!withCancel || answer == 'y' || answer == 'Y') ? kAlertStdAlertOKButton : kAlertStdAlertCancelButton;
  return 0;
}

int OpenControllingTerminal() {
  // /dev/tty reaches the terminal even when the standard streams are redirected; the open fails
  // when the process has no controlling terminal.
  return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

int StandardAlert(int alertType, const char* heading, const char* text, const AlertParams* params,
                  short* itemHit) {
  // A null itemHit is replaced by a local so that every path below can store the button.
  short ignored = 0;
  if (itemHit == nullptr) itemHit = &ignored;
  if (heading == nullptr) heading = "";
  if (text == nullptr) text = "";
  // The button is preset to Cancel when there is one, so any path that sets nothing else leaves
  // that answer.
  const bool withCancel = params != nullptr && params->cancelButton;
  *itemHit = withCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;

  bool isZenity = false;
  const std::string program = DesktopProgram(&isZenity);
  // A dialog that could not be started or ended abnormally falls through to the terminal.
  if (!program.empty() && DesktopAlert(program, isZenity, heading, text, withCancel, itemHit) == 0) return 0;

  const int tty = OpenControllingTerminal();
  if (tty >= 0) {
    const int rc = TerminalAlert(tty, heading, text, withCancel, itemHit);
    close(tty);
    if (rc == 0) return 0;
  }

  // Nobody to ask: the text is at least kept on standard error, and a
  // question is not taken as consent.
  std::fprintf(stderr, "%s: %s\n", heading, text);
  if (withCancel) std::fputs("(no dialog or terminal to answer on: Cancel)\n", stderr);
  std::fflush(stderr);
  *itemHit = withCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;
  // A question nobody could answer returns -1 with Cancel; a plain note counts as shown.
  return withCancel ? -1 : 0;
}

int ShowDesktopNotice(const char* heading, const char* text) {
  bool isZenity = false;
  const std::string program = DesktopProgram(&isZenity);
  if (program.empty()) return -1;
  std::vector<std::string> args;
  if (isZenity)
    args = {"zenity", "--info", std::string("--title=") + heading, "--no-wrap",
            "--text=" + ZenityText(heading, text)};
  else
    args = {"kdialog", "--title", heading, "--msgbox", text};
  // The fourth argument gives the dialog a session of its own, so it can outlive the caller.
  const pid_t pid = Spawn(program, args, true, true);
  if (pid < 0) return -1;
  // Reaped when dismissed; nobody waits for that.
  std::thread([pid] { WaitForExit(pid); }).detach();
  return 0;
}

}  // namespace dialogs
