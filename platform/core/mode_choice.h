// Choosing a full-screen display mode among those a display offers, the
// same way on every backend that can switch modes.
#pragma once

#include <span>

#include "core/graphics.h"

namespace platform {

struct OfferedMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int hertz = 0;
};

// The index in `offered` of the mode for `wanted`: its size at 32, else 24,
// else 16 bits per pixel, at the refresh rate nearest the asked one (the
// first offered wins a tie). -1 when the size is not offered at any of
// those depths.
int ChooseOfferedMode(const GraphicsMode& wanted, std::span<const OfferedMode> offered);

}  // namespace platform
