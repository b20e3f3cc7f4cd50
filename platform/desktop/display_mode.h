// Choosing the full-screen display mode for a request.
#pragma once

#include <SDL2/SDL_video.h>

#include "graphics.h"

namespace platform {

// The asked size at 32, else 24, else 16 bits per pixel, at the offered
// refresh rate nearest the asked one (the first offered wins a tie). False
// when the size is not offered at all.
bool ChooseDisplayMode(const GraphicsMode& wanted, SDL_DisplayMode& chosen);

}  // namespace platform
