#pragma once

// The library's settings for the music output, read from the environment:
//   TUNEBOX_AUDIO_DRIVER  a FluidSynth audio driver name, or "none"; unset:
//                         the desktop drivers are tried in turn
//   TUNEBOX_AUDIO_FILE    the file the "file" driver writes
//   TUNEBOX_SOUNDFONT     the .sf2 to load; unset: the system's GM soundfont
//
// The output starts once per process, before the first player.  What it
// could not do is said once, on standard error: standard output belongs to
// the game, and the player's own messages are the only ones the library puts
// there.  A device's sound lost and back again is said there too, one line
// each time.
void StartMusicOutput();
