// How drawing reaches a screen, behind one interface.
//
// SoftwareRenderer composites every draw on the CPU into frame buffers of
// its own and hands the finished frame to a Screen; it is the renderer the
// programs use, fast without a GPU and the same to the pixel on every
// machine. The tests bring others (a reference that draws through OpenGL,
// renderers that record).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/damage_region.h"
#include "core/draw_state.h"
#include "core/image.h"

namespace platform {

// Where finished frames go: a window, a canvas, or nothing at all in tests.
// A frame is shown in two steps, so that it can reach the screen at a
// chosen moment whatever its size: Prepare does all the work of showing it
// and waits until that work is done, Present then shows it at once.
class Screen {
 public:
  virtual ~Screen() = default;
  // Readies a width x height picture, its pixels the bytes R, G, B, A in
  // memory, top row first, which stay as they are until Present. `damage`
  // says where it differs from the pictures presented before it, so a
  // screen that still holds one of them may update just that part. With
  // `vsync`, Present waits for the vertical blank if the display can.
  virtual void Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage,
                       bool vsync) = 0;
  // Shows the picture Prepare readied.
  virtual void Present() = 0;
  // Both steps at once.
  void Show(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) {
    Prepare(rgba, width, height, damage, vsync);
    Present();
  }
};

// Told by the display when a full-screen program loses it (a task switch
// minimised it) and when it is back: nothing is drawn or presented between.
class DisplayListener {
 public:
  virtual ~DisplayListener() = default;
  virtual void DisplayLost(bool lost) = 0;
};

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
