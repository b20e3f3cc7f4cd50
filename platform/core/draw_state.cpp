/*
 * Turns drawing parameters into the exact byte and corner points the renderers share, so that both
 * draw the same shapes.
 */
#include "core/draw_state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/portable_math.h"

namespace platform {

uint8_t AlphaByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;  // also catches NaN
  if (alpha >= 1.0f) return 255;
  return static_cast<uint8_t>(alpha * 255.0f);
}

std::vector<Point> OvalCorners(float x, float y, float width, float height, float scaleX,
                               float scaleY) {
  const float radiusX = width * 0.5f;
  const float radiusY = height * 0.5f;
  // A 30 by 25 oval at scale 1 gives 15 + 12.5 = 27.5, cut to 27 and then to 24 corners. NaN fails
  // the comparison below and takes the cap.
  const float size = std::fabs(radiusX * scaleX) + std::fabs(radiusY * scaleY);
  // Huge or broken sizes would ask for absurd corner counts.
  const int byRadius = size < 1e6f ? static_cast<int>(size) : 1000000;
  // 12 is itself a multiple of 4, so rounding down cannot go below it.
  const int corners = std::max(12, byRadius) / 4 * 4;
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(corners));
  for (int i = 0; i < corners; ++i) {
    const double theta = 2.0 * std::numbers::pi * i / corners;
    const auto dx = static_cast<float>((radiusX + radiusX * Cosine(theta)) * scaleX);
    const auto dy = static_cast<float>((radiusY + radiusY * Sine(theta)) * scaleY);
    points.push_back(Point{x + dx, y + dy});
  }
  return points;
}

}  // namespace platform
