#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Wave.h"

// Reading what the sample game played: the mixer's device blocks as SDL's
// disk driver wrote them, the music as FluidSynth's file driver wrote it, and
// the sounds the game was given.
namespace capture {

using testsupport::Pcm;
using testsupport::ReadWave;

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
