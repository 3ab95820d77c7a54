#pragma once

// When each part of a growing recording arrived: the recorder's file size
// noted as a test polls, so a frame's arrival time stands for when the server
// played it.
#include <cstddef>
#include <utility>
#include <vector>

namespace desktop {

struct Arrivals {
  // (seconds, frames recorded by then), in the order noted.
  std::vector<std::pair<double, size_t>> growth;

  void Note(double seconds, size_t frames) { growth.emplace_back(seconds, frames); }

  // When frame `frame` had arrived, or -1 when it never did.
  double ArrivalOf(size_t frame) const {
    for (const auto& [seconds, frames] : growth)
      if (frames > frame) return seconds;
    return -1;
  }

  // How many frames had arrived by `seconds` (all of them when that is later
  // than the last note).
  size_t FramesAt(double seconds) const {
    for (const auto& [when, frames] : growth)
      if (when >= seconds) return frames;
    return growth.empty() ? 0 : growth.back().second;
  }
};

}  // namespace desktop
