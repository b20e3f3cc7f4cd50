// GlSurface: what an OpenGL renderer needs of a window, and no more: a
// drawable of some size with a current context, and a way to present it.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class GlSurface {
 public:
  virtual ~GlSurface() = default;
  // The drawable's size in pixels (for a scaled full screen, the display's).
  virtual int DrawableWidth() const = 0;
  virtual int DrawableHeight() const = 0;
  // Whether presenting can wait for the vertical blank.
  virtual bool VsyncOffered() const = 0;
  // Presents the back buffer, waiting for the vertical blank with `vsync`
  // when the display can.
  virtual void SwapBuffers(bool vsync) = 0;
};

// Reads the current context's back buffer as 0xFFRRGGBB pixels, top row first.
std::vector<uint32_t> ReadGlBackBuffer(int width, int height);

}  // namespace platform
