/*
 * Collects up to kMaxBars clamped levels for each frame, paints them as stacked bars, then flips
 * the screen.
 */
#include "VoiceBars.h"

#include <algorithm>

void VoiceBars::Add(float level, unsigned int colour) {
  if (m_nCount >= kMaxBars) return;
  m_Bars[m_nCount++] = {std::min(std::max(level, 0.0f), 1.0f), colour};
}

void VoiceBars::Draw(SDL_Surface* screen) const {
  if (!screen) return;
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0x18, 0x1c, 0x24));
  const int margin = 16;
  // Each bar gets an equal share of the height below the top margin: on the 200-pixel window that
  // is (200-16)/8 = 23 pixels, with bars 17 pixels tall.
  const int pitch = (screen->h - margin) / kMaxBars;
  const int width = screen->w - 2 * margin;
  for (int i = 0; i < m_nCount; ++i) {
    const Bar& bar = m_Bars[i];
    SDL_Rect rect;
    rect.x = margin;
    rect.y = static_cast<Sint16>(margin + i * pitch);
    rect.w = static_cast<Uint16>(std::max(4.0f, bar.level * width));
    rect.h = static_cast<Uint16>(std::max(2, pitch - 6));
    SDL_FillRect(
        screen, &rect,
        SDL_MapRGB(screen->format, (bar.colour >> 16) & 0xff, (bar.colour >> 8) & 0xff, bar.colour & 0xff));
  }
  SDL_Flip(screen);
}
