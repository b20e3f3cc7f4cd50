/*
 * Searches the first display's modes one depth at a time, so a deeper mode beats one with a closer
 * refresh rate.
 */
#include "display_mode.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace platform {

namespace {
// Counts padding: SDL's RGB888 has 24 colour bits in 4 bytes and passes as 32.
int BitsPerPixel(Uint32 format) { return SDL_BYTESPERPIXEL(format) * 8; }
}  // namespace

bool ChooseDisplayMode(const GraphicsMode& wanted, SDL_DisplayMode& chosen) {
  const int count = SDL_GetNumDisplayModes(0);
  for (int depth : {32, 24, 16}) {
    bool found = false;
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
      if (mode.w != wanted.width || mode.h != wanted.height || BitsPerPixel(mode.format) != depth) {
        continue;
      }
      // With 60 wanted, 59 displaces an earlier 75.
      if (!found || std::abs(mode.refresh_rate - wanted.hertz) <
                        std::abs(chosen.refresh_rate - wanted.hertz)) {
        chosen = mode;
        found = true;
      }
    }
    if (found) return true;
  }
  return false;
}

}  // namespace platform
