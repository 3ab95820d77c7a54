/*
 * Builds the demo's cue timeline and releases it in order as time passes: the constructor clamps
 * the length and sets the last two steps from it, and Next moves m_nNext past each due step.
 */
#include "DemoScript.h"

#include <algorithm>
#include <cstdlib>

const char* CueName(Cue cue) {
  switch (cue) {
    case Cue::StartMusic: return "start music";
    case Cue::PlayEffect: return "play chime";
    case Cue::StartLoop: return "start ADPCM loop";
    case Cue::DuckLoop: return "duck loop";
    case Cue::StartKnocks: return "start knock set";
    case Cue::StartWhoosh: return "start stream voice";
    case Cue::LowerMusic: return "lower music volume";
    case Cue::StopKnocks: return "stop knock set";
    case Cue::End: return "end";
  }
  return "?";
}

// At the 6 s minimum, StopKnocks falls at 5.5 s, after the chime at 5.4 s, so the steps stay
// sorted as Next needs.
DemoScript::DemoScript(double lengthSeconds) : m_fLength(std::max(lengthSeconds, kMinSeconds)) {
  // The loop is two seconds long; it starts at 0.8 s and has the mix to
  // itself until 3.6 s.
  const Step steps[kCount] = {
      {0.0, Cue::StartMusic}, {0.0, Cue::PlayEffect},  {0.8, Cue::StartLoop},
      {3.6, Cue::DuckLoop},   {3.6, Cue::StartKnocks}, {4.2, Cue::StartWhoosh},
      {4.8, Cue::LowerMusic}, {5.4, Cue::PlayEffect},  {m_fLength - 0.5, Cue::StopKnocks},
      {m_fLength, Cue::End},
  };
  std::copy(steps, steps + kCount, m_Steps);
}

double DemoScript::LengthFromEnvironment() {
  const char* text = std::getenv("SAMPLEGAME_DEMO_SECONDS");
  if (!text || !*text) return kDefaultSeconds;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  // Trailing text, negatives and NaN (which fails the comparison) fall back to the default; the
  // result is capped at an hour.
  if (end == text || *end != '\0' || !(seconds >= 0.0)) return kDefaultSeconds;
  return std::min(seconds, 3600.0);
}

bool DemoScript::Next(double elapsedSeconds, Cue* cue) {
  if (m_nNext >= kCount || elapsedSeconds < m_Steps[m_nNext].seconds) return false;
  *cue = m_Steps[m_nNext++].cue;
  return true;
}
