#pragma once

// What the sample plays, and when: a fixed timeline of cues in seconds since
// the run began.  The opening is fixed: the chime plays alone, then the
// ADPCM loop plays alone for longer than one pass, so that a capture of the
// mix shows each of them untouched.  The close stretches with the demo length.
enum class Cue {
  StartMusic,
  PlayEffect,
  StartLoop,
  DuckLoop,
  StartKnocks,
  StartWhoosh,
  LowerMusic,
  StopKnocks,
  End,
};

const char* CueName(Cue cue);

class DemoScript {
 public:
  // The shortest length that still plays every cue.
  static constexpr double kMinSeconds = 6.0;
  static constexpr double kDefaultSeconds = 10.0;

  // lengthSeconds is raised to kMinSeconds.
  explicit DemoScript(double lengthSeconds);

  // SAMPLEGAME_DEMO_SECONDS, or the default when it is unset or not a number.
  static double LengthFromEnvironment();

  // Takes the next cue whose time has come; false when none is due yet.
  bool Next(double elapsedSeconds, Cue* cue);
  bool Finished() const { return m_nNext >= kCount; }
  double Length() const { return m_fLength; }

 private:
  struct Step {
    double seconds;
    Cue cue;
  };
  enum { kCount = 10 };

  Step m_Steps[kCount];
  int m_nNext = 0;
  double m_fLength;
};
