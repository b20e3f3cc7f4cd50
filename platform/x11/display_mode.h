// Choosing the full-screen display mode for a request.
#pragma once

#include <SDL2/SDL_video.h>

#include "core/graphics.h"

namespace platform {

// The mode of the first display ChooseOfferedMode (mode_choice.h) picks
// among SDL's list of its modes; false when it picks none.
bool ChooseDisplayMode(const GraphicsMode& wanted, SDL_DisplayMode& chosen);

}  // namespace platform
