/*
 * Keeps tempo as a list of segments, each holding its starting beat, its starting time in seconds
 * and its seconds per beat, and converts a position by finding the segment that covers it.
 * AddChange derives each start time from the segment before it, so both columns rise together and
 * either can be binary-searched.
 */
#include "TempoMap.h"

#include <algorithm>

TempoMap::TempoMap() {
  m_Segments.push_back({0.0, 0.0, 0.5});
}

void TempoMap::AddChange(double beat, double secondsPerBeat) {
  Segment& last = m_Segments.back();
  if (beat <= last.beat) {
    last.secondsPerBeat = secondsPerBeat;
    return;
  }
  // For example, a change at beat 8 after the default segment (beat 0, 0 s, 0.5 s per beat) starts
  // at 0 + 8 × 0.5 = 4 s.
  double seconds = last.seconds + (beat - last.beat) * last.secondsPerBeat;
  m_Segments.push_back({beat, seconds, secondsPerBeat});
}

double TempoMap::SecondsForBeats(double beats) const {
  // Negative positions are extrapolated at the first segment's tempo.
  if (beats <= 0.0) return beats * m_Segments.front().secondsPerBeat;
  auto it = std::upper_bound(m_Segments.begin(), m_Segments.end(), beats,
                             [](double b, const Segment& s) { return b < s.beat; });
  const Segment& s = *(it - 1);
  return s.seconds + (beats - s.beat) * s.secondsPerBeat;
}

double TempoMap::BeatsForSeconds(double seconds) const {
  if (seconds <= 0.0) return seconds / m_Segments.front().secondsPerBeat;
  auto it = std::upper_bound(m_Segments.begin(), m_Segments.end(), seconds,
                             [](double t, const Segment& s) { return t < s.seconds; });
  const Segment& s = *(it - 1);
  return s.beat + (seconds - s.seconds) / s.secondsPerBeat;
}
