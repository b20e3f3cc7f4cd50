// The drawing state shared by both renderers, and the geometry they agree on.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image.h"

namespace platform {

// The blend modes this layer draws, numbered as SetBlend takes them.
enum class BlendMode : int {
  kMask = 1,   // no blending; pixels with alpha below 0.5 are skipped
  kLight = 4,  // destination + source colour x source alpha, saturating
};
constexpr BlendMode kMaskBlend = BlendMode::kMask;
constexpr BlendMode kLightBlend = BlendMode::kLight;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  uint32_t Argb() const { return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b; }
};

struct DrawState {
  Rgb colour{255, 255, 255};
  uint8_t alpha = 255;  // SetAlpha's value x 255, truncated
  BlendMode blend = kMaskBlend;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  Rgb clsColour{0, 0, 0};
};

// Colour components arrive as any int and are held within 0..255.
inline uint8_t ClampComponent(int value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}
// Alpha 0..1 (clamped) as the byte the renderers draw with: 0.1 gives 25.
uint8_t AlphaByte(float alpha);

// The rectangle an image draw covers: the handle on (x, y), scaled about it.
// x1 < x0 (or y1 < y0) when the scale is negative: the image is mirrored.
struct Quad {
  float x0, y0, x1, y1;
};
inline Quad ImageQuad(const Image& image, float x, float y, float scaleX, float scaleY) {
  const float x0 = x - image.HandleX() * scaleX;
  const float y0 = y - image.HandleY() * scaleY;
  return Quad{x0, y0, x0 + static_cast<float>(image.Width()) * scaleX,
              y0 + static_cast<float>(image.Height()) * scaleY};
}

// The corners of a filled oval in the box (x, y, width, height), scaled about
// (x, y): the integer part of half the width plus half the height corners,
// at least 12, rounded down to a multiple of 4; the first at the right-most
// point, going round towards increasing y.
struct Point {
  float x, y;
};
std::vector<Point> OvalCorners(float x, float y, float width, float height, float scaleX,
                               float scaleY);

}  // namespace platform
