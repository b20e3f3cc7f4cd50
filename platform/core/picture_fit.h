// Putting a frame on a screen of another size, the same on every backend:
// the picture scaled to fit, aspect kept, centred on black, and its pixels
// turned into the screen's own format on the way.
#pragma once

#include <cstdint>

#include "core/damage_region.h"
#include "core/pixel_format.h"

namespace platform {

// Where a width x height picture goes on a screenWidth x screenHeight
// screen: the largest size that fits with the picture's aspect (sizes
// truncated, never past an edge), centred; the whole screen when the sizes
// are the same.
Rect FitPicture(int width, int height, int screenWidth, int screenHeight);

// The part of the screen that the picture pixels in `area` reach where the
// whole picture fills `placement`: what CopyScaled writes for that area.
Rect ScaledArea(int width, int height, const Rect& area, const Rect& placement);

// Copies the part `area` of a picture into a screen picture, in the
// screen's pixel format, where the whole picture fills `placement`; returns
// the part of the screen written (inside `placement`). The same size is a
// conversion row by row; a whole-number scale repeats every pixel as a
// sharp block; any other scale filters bilinearly, each screen pixel's
// centre mapped into the picture in 1/256 pixel steps, and writes every
// screen pixel that the changed picture pixels reach.
Rect CopyScaled(const FrameView& picture, const Rect& area, const ScreenView& screen, const Rect& placement);

}  // namespace platform
