// GlQuadRenderer: the reference path. Every image draw becomes two textured,
// tinted triangles and every oval a triangle fan, batched into one client
// vertex array per texture and blend mode and drawn by OpenGL's fixed
// pipeline into the window's back buffer. Textures are uploaded when an
// image frame is first drawn or has been unlocked since (bilinear or
// nearest filtering, clamped to the edge, no mipmaps).
//
// OpenGL does not promise what the back buffer holds after a swap, so this
// path keeps no picture across presents.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "support/gl_surface.h"
#include "core/renderer.h"

namespace platform {

class GlQuadRenderer : public Renderer {
 public:
  // Draws a width x height picture on the surface, whose context is current.
  GlQuadRenderer(GlSurface& surface, int width, int height);
  ~GlQuadRenderer() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Cls(Rgb colour) override;
  void DrawImage(const Image& image, int frame, float x, float y,
                 const DrawState& state) override;
  void DrawOval(float x, float y, float width, float height, const DrawState& state) override;
  void Present(bool vsync) override;
  std::vector<uint32_t> ReadBack() override;

 private:
  struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
  };
  struct Texture {
    unsigned name;
    uint64_t version;
  };
  // Starts a new batch unless the current one already draws this way.
  void UseBatch(unsigned texture, BlendMode blend);
  void Flush();
  unsigned TextureFor(const Image& image, int frame);

  GlSurface& surface_;
  int width_;
  int height_;
  std::vector<Vertex> vertices_;
  unsigned batchTexture_ = 0;
  BlendMode batchBlend_ = kMaskBlend;
  std::map<std::pair<uint64_t, int>, Texture> textures_;
};

}  // namespace platform
