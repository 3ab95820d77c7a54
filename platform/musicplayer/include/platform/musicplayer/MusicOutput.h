#pragma once

// Where the process's one synthesizer sends its sound.  The output is chosen
// once per process, by whoever first needs it; the layer reads no
// environment and prints nothing, it tells its caller what it could not do.

// Empty strings count as not given.
struct MusicOutputSettings {
  // A FluidSynth audio driver name, or "none" for no device; not given: the
  // desktop drivers are tried in turn.
  const char* driver = nullptr;
  // The file that the "file" driver writes.
  const char* file = nullptr;
  // The .sf2 to load; not given: the system's General MIDI soundfont.
  const char* soundfont = nullptr;
  // When a device's sound is lost (its sound server went away) the music goes
  // on silently and the device is opened again as soon as it can be.  This is
  // told, on a thread of the layer's own, with false at the loss and true
  // when the sound is back; may be null.
  void (*soundChanged)(bool heard) = nullptr;
};

// Without a device, or without a soundfont, the players still run on their
// clock, silently.
struct MusicOutputState {
  bool deviceOpened;
  bool soundfontLoaded;
  const char* driver;  // the driver in use, or "none"; lives as long as the process
};

// Starts the output with these settings unless it has started already (a
// player made first starts it with default settings); either way returns
// the state of the output as it started.
MusicOutputState MusicOutputStart(const MusicOutputSettings& settings);
