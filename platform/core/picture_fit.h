// Putting a frame on a screen of another size, the same on every backend:
// the picture scaled to fit, aspect kept, centred on black, and its pixels
// turned into the screens' own layout on the way.
#pragma once

#include <cstdint>

#include "core/damage_region.h"

namespace platform {

// Where a width x height picture goes on a screenWidth x screenHeight
// screen: the largest size that fits with the picture's aspect (sizes
// truncated, never past an edge), centred; the whole screen when the sizes
// are the same.
Rect FitPicture(int width, int height, int screenWidth, int screenHeight);

// A frame pixel (bytes R, G, B, A) as screens take it: 0xAARRGGBB, the
// bytes B, G, R, A in memory (X11's TrueColor images, Wayland's XRGB8888
// buffers, GDI's DIBs).
constexpr uint32_t ScreenPixel(uint32_t rgba) {
  return (rgba & 0xFF00FF00u) | ((rgba >> 16) & 0xFFu) | ((rgba & 0xFFu) << 16);
}

// How a screen keeps a pixel's bytes in memory: B, G, R, A (ScreenPixel:
// X11, Wayland, GDI) or the frame's own R, G, B, A (a page's canvas).
enum class PixelLayout { kBgra, kRgba };

// The part of the screen that the picture pixels in `area` reach where the
// whole picture fills `placement`: what CopyScaled writes for that area.
Rect ScaledArea(int width, int height, const Rect& area, const Rect& placement);

// Copies the part `area` of a width x height picture (frame pixels) into a
// screen buffer of pixels in `layout`, `stride` pixels a row, where the whole
// picture fills `placement`; returns the part of the screen written (inside
// `placement`). The same size is a plain copy; a whole-number scale repeats
// every pixel as a sharp block; any other scale filters bilinearly, each
// screen pixel's centre mapped into the picture in 1/256 pixel steps, and
// writes every screen pixel that the changed picture pixels reach.
Rect CopyScaled(const uint32_t* rgba, int width, int height, const Rect& area, uint32_t* screen,
                int stride, const Rect& placement, PixelLayout layout = PixelLayout::kBgra);

}  // namespace platform
