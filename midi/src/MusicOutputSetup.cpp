#include "MusicOutputSetup.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/musicplayer/MusicOutput.h"

namespace {

// On the output's own thread.
void SayWhetherHeard(bool heard) {
  fputs(heard ? "Tunebox: the music's sound is back\n"
              : "Tunebox: the music's sound is lost; the music goes on silently until it is back\n",
        stderr);
}

}  // namespace

void StartMusicOutput() {
  static std::once_flag once;
  std::call_once(once, [] {
    MusicOutputSettings settings;
    settings.driver = getenv("TUNEBOX_AUDIO_DRIVER");
    settings.file = getenv("TUNEBOX_AUDIO_FILE");
    settings.soundfont = getenv("TUNEBOX_SOUNDFONT");
    settings.soundChanged = SayWhetherHeard;
    MusicOutputState state = MusicOutputStart(settings);
    // Music that cannot be heard still plays: the game goes on, and the
    // user learns why it is quiet.
    if (!state.soundfontLoaded)
      fputs("No General MIDI soundfont could be loaded: the music plays silently\n", stderr);
    if (!state.deviceOpened) fputs("No audio device could be opened: the music plays silently\n", stderr);
  });
}
