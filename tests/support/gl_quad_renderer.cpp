/*
 * Collects image and oval draws as coloured triangles and hands them to OpenGL in batches.
 * DrawImage and DrawOval first settle the texture and blend mode through UseBatch, then append
 * vertices; Flush draws what has gathered. Whatever would upset the drawing order or the pixels
 * still to be sampled calls Flush first: a change of batch, a clear, a texture upload, a present
 * or a read back. The surface's context must be current throughout, the destructor included.
 */
#include "support/gl_quad_renderer.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL2/SDL_opengl.h>

namespace platform {

GlQuadRenderer::GlQuadRenderer(GlSurface& surface, int width, int height)
    : surface_(surface), width_(width), height_(height) {
  // Room for 8192 image draws of six vertices; Flush empties the vector but keeps its capacity.
  vertices_.reserve(6 * 8192);
}

GlQuadRenderer::~GlQuadRenderer() {
  for (auto& [key, texture] : textures_) glDeleteTextures(1, &texture.name);
}

void GlQuadRenderer::Cls(Rgb colour) {
  Flush();
  glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

unsigned GlQuadRenderer::TextureFor(const Image& image, int frame) {
  // Clamping comes before the lookup, so an out-of-range number shares the texture of the frame it
  // is clamped to.
  frame = image.ClampFrame(frame);
  Texture& texture = textures_[{image.Id(), frame}];
  if (texture.name != 0 && texture.version == image.Version(frame)) return texture.name;
  Flush();  // the batch may still sample the old pixels
  if (texture.name == 0) glGenTextures(1, &texture.name);
  // Flush binds the batch's own texture, so this bind must follow it or the upload would go to the
  // wrong one.
  glBindTexture(GL_TEXTURE_2D, texture.name);
  const GLint filter = image.Filtered() ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.Width(), image.Height(), 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, image.Frame(frame).Data());
  texture.version = image.Version(frame);
  return texture.name;
}

void GlQuadRenderer::UseBatch(unsigned texture, BlendMode blend) {
  if (texture == batchTexture_ && blend == batchBlend_) return;
  // Flush draws with the current batch fields, so they may change only after it.
  Flush();
  batchTexture_ = texture;
  batchBlend_ = blend;
}

void GlQuadRenderer::DrawImage(const Image& image, int frame, float x, float y,
                               const DrawState& state) {
  UseBatch(TextureFor(image, frame), state.blend);
  const Quad q = ImageQuad(image, x, y, state.scaleX, state.scaleY);
  const Rgb c = state.colour;
  const Vertex topLeft{q.x0, q.y0, 0, 0, c.r, c.g, c.b, state.alpha};
  const Vertex topRight{q.x1, q.y0, 1, 0, c.r, c.g, c.b, state.alpha};
  const Vertex bottomLeft{q.x0, q.y1, 0, 1, c.r, c.g, c.b, state.alpha};
  const Vertex bottomRight{q.x1, q.y1, 1, 1, c.r, c.g, c.b, state.alpha};
  vertices_.insert(vertices_.end(),
                   {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft});
}

void GlQuadRenderer::DrawOval(float x, float y, float width, float height,
                              const DrawState& state) {
  UseBatch(0, state.blend);
  const std::vector<Point> corners = OvalCorners(x, y, width, height, state.scaleX, state.scaleY);
  const Rgb c = state.colour;
  auto vertex = [&](const Point& p) { return Vertex{p.x, p.y, 0, 0, c.r, c.g, c.b, state.alpha}; };
  // A fan from the first corner, as separate triangles so ovals batch.
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    // Five corners give the triangles 0 1 2, 0 2 3 and 0 3 4; fewer than three corners add
    // nothing.
    vertices_.insert(vertices_.end(), {vertex(corners[0]), vertex(corners[i]), vertex(corners[i + 1])});
  }
}

void GlQuadRenderer::Flush() {
  if (vertices_.empty()) return;
  glViewport(0, 0, Width(), Height());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Width(), Height(), 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (batchBlend_ == kLightBlend) {
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  } else {
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    // Masked pixels are either written as they are or dropped: a final alpha of 128 is 128 / 255 =
    // 0.502 and passes, 127 is 0.498 and fails.
    glAlphaFunc(GL_GEQUAL, 0.5f);
  }
  if (batchTexture_ != 0) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, batchTexture_);
    // Texel times vertex colour gives the tint, and the two alphas multiply before the blend or
    // the alpha test.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices_[0].u);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // The pointers lead straight into vertices_, which must not change until glDrawArrays has read
  // it; the stride steps over the other fields of each Vertex.
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &vertices_[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &vertices_[0].r);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  vertices_.clear();
}

void GlQuadRenderer::Present(bool vsync) {
  Flush();
  surface_.SwapBuffers(vsync);
}

std::vector<uint32_t> GlQuadRenderer::ReadBack() {
  Flush();
  return ReadGlBackBuffer(width_, height_);
}

}  // namespace platform
