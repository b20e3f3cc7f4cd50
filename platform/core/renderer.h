// What Graphics draws with, behind one interface.
//
// SoftwareRenderer composites every draw on the CPU into two frame buffers
// and hands each finished frame to a Screen (screen.h); it is the renderer
// the programs use, fast without a GPU and the same to the pixel on every
// machine. The tests bring others (a reference that draws through OpenGL,
// renderers that record).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/draw_state.h"
#include "core/image.h"

namespace platform {

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Fills the whole back buffer.
  virtual void Cls(Rgb colour) = 0;
  virtual void DrawImage(const Image& image, int frame, float x, float y,
                         const DrawState& state) = 0;
  virtual void DrawOval(float x, float y, float width, float height, const DrawState& state) = 0;
  // Shows the back buffer. Afterwards the back buffer holds the picture that
  // was on screen before (the two buffers exchange roles).
  virtual void Present(bool vsync) = 0;
  // The back buffer as 0xFFRRGGBB pixels, row by row from the top.
  virtual std::vector<uint32_t> ReadBack() = 0;
};

}  // namespace platform
