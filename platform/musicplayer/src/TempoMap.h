#pragma once

// Piecewise-constant tempo: converts between beats and seconds.  Before the
// first change the tempo is 120 beats per minute; after the last it holds
// for ever, which is what lets a player's clock run past the music's end.
#include <vector>

class TempoMap {
 public:
  TempoMap();

  // Changes must be added in time order; a change at the same beat as the
  // previous one replaces it.
  void AddChange(double beat, double secondsPerBeat);

  double SecondsForBeats(double beats) const;
  double BeatsForSeconds(double seconds) const;

  struct Segment {
    double beat;
    double seconds;
    double secondsPerBeat;
  };

 private:
  std::vector<Segment> m_Segments;  // never empty; the first starts at beat 0
};
