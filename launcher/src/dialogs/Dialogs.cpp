/*
 * Formats printf-style text for native dialogs: a note alert, a yes/no question and a web address
 * to open. Both alert texts go through FormatShortText, so they are cut at 255 bytes on a UTF-8
 * boundary. With g_bNoNativeGui set, nothing is shown and the question counts as no.
 */
#include "launcher/Dialogs.h"

#include <cstdarg>
#include <cstdio>

#include "launcher/HostServices.h"
#include "dialogs/ShortText.h"
#include "platform/dialogs/Dialogs.h"

void Alertf(const char* format, ...) {
  if (g_bNoNativeGui) return;
  char buffer[kShortTextBufferSize];
  va_list args;
  va_start(args, format);
  const char* text = FormatShortText(buffer, format, args);
  va_end(args);
  short itemHit = 0;
  dialogs::StandardAlert(dialogs::kAlertNoteAlert, "Error", text, nullptr, &itemHit);
}

int AskYesNof(const char* format, ...) {
  if (g_bNoNativeGui) return 0;
  char buffer[kShortTextBufferSize];
  va_list args;
  va_start(args, format);
  const char* text = FormatShortText(buffer, format, args);
  va_end(args);
  dialogs::AlertParams params;
  params.cancelButton = true;
  short itemHit = 0;
  const int err = dialogs::StandardAlert(dialogs::kAlertNoteAlert, "Error", text, &params, &itemHit);
  // Only a successful alert closed with OK gives 1; cancel or a failing alert gives 0.
  return err == 0 && itemHit == dialogs::kAlertStdAlertOKButton ? 1 : 0;
}

void LaunchWebBrowserf(const char* format, ...) {
  // An address longer than the buffer is cut at its size.
  char address[1024];
  va_list args;
  va_start(args, format);
  // On a formatting error an empty address is still handed to OpenURL.
  if (vsnprintf(address, sizeof address, format, args) < 0) address[0] = '\0';
  va_end(args);
  dialogs::OpenURL(address);
}
