#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Reading what the sample game played: the mixer's device blocks as SDL's
// disk driver wrote them, the music as FluidSynth's file driver wrote it, and
// the sounds the game was given.
namespace capture {

// Interleaved 16-bit samples with their layout.
struct Pcm {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// A RIFF/WAVE file of 16-bit integer or 32-bit float samples (float is scaled
// to 16 bits).  Empty on anything else.
Pcm ReadWave(const std::filesystem::path& file);

// The mixer's output: headerless signed 16-bit little-endian stereo, 44100 Hz.
Pcm ReadMixerBlocks(const std::filesystem::path& file);

// An ADPCM001 item decoded whole, from a zeroed codec state.
Pcm DecodeAdpcm(const std::filesystem::path& file);

// The first frame index, a multiple of `step`, at which `haystack` holds
// `needle` (both stereo) exactly, or -1.
long FindAligned(const Pcm& haystack, const Pcm& needle, size_t step);

// True when `haystack` from frame `at` holds frames [from, to) of `sound`.
bool Holds(const Pcm& haystack, size_t at, const Pcm& sound, size_t from, size_t to);

// A mono sound spread to both channels, as the mixer plays it.
Pcm ToStereo(const Pcm& mono);

int Peak(const Pcm& pcm);

}  // namespace capture
