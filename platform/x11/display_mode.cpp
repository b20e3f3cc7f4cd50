/*
 * Restates SDL's modes as OfferedMode entries for the core to choose from, then maps the chosen
 * index back.
 */
#include "x11/display_mode.h"

#include <SDL2/SDL.h>

#include <vector>

#include "core/mode_choice.h"

namespace platform {

bool ChooseDisplayMode(const GraphicsMode& wanted, SDL_DisplayMode& chosen) {
  std::vector<SDL_DisplayMode> modes;
  std::vector<OfferedMode> offered;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    // Skipped in both lists, so that one index fits both.
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    modes.push_back(mode);
    // Storage size, not colour bits: XRGB8888 has 24 colour bits in 4 bytes, so counts as 32.
    offered.push_back({mode.w, mode.h, static_cast<int>(SDL_BYTESPERPIXEL(mode.format)) * 8, mode.refresh_rate});
  }
  const int index = ChooseOfferedMode(wanted, offered);
  if (index < 0) return false;
  chosen = modes[static_cast<std::size_t>(index)];
  return true;
}

}  // namespace platform
