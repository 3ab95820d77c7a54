#pragma once

#include <SDL/SDL.h>

// Draws the game's only picture: one horizontal bar per playing voice, its
// length the voice's volume, on a dark background.
class VoiceBars {
 public:
  enum { kMaxBars = 8 };

  void Clear() { m_nCount = 0; }
  // level 0.0 to 1.0; colour as 0xRRGGBB.  Bars beyond kMaxBars are ignored.
  void Add(float level, unsigned int colour);
  void Draw(SDL_Surface* screen) const;

 private:
  struct Bar {
    float level;
    unsigned int colour;
  };
  Bar m_Bars[kMaxBars];
  int m_nCount = 0;
};
