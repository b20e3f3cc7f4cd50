/*
 * Puts finished frames into the GL back buffer by way of one texture kept between frames. Prepare
 * copies the changed box into the texture and draws from it; ReadScreen reads the result back
 * through ReadGlBackBuffer. Two flags carry the state: textureHoldsPicture_ allows a partial
 * upload and backHoldsPicture_ a partial draw; without them the step covers the whole frame.
 * Nothing here swaps buffers, so a partial draw can build on the one before.
 */
#include "support/gl_presenter.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL2/SDL_opengl.h>

#include <algorithm>

#include "core/picture_fit.h"

namespace platform {

GlPresenter::~GlPresenter() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

void GlPresenter::DrawPicture(const Rect& area) {
  const int drawableWidth = surface_.DrawableWidth();
  const int drawableHeight = surface_.DrawableHeight();
  glViewport(0, 0, drawableWidth, drawableHeight);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top is 0 and bottom the drawable's height, so y grows downwards and the frame's first row,
  // stored at v = 0, comes out on top.
  glOrtho(0, drawableWidth, drawableHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const int width = textureWidth_;
  const int height = textureHeight_;
  const Rect placement = FitPicture(width, height, drawableWidth, drawableHeight);
  const bool oneToOne = placement == Rect{0, 0, width, height};
  // On a drawable of another size the picture is scaled to fit, its aspect
  // ratio kept, and centred on black; `area` is then the whole picture.
  const double scale = static_cast<double>(placement.right - placement.left) / width;
  const double left = placement.left, top = placement.top;
  if (!oneToOne) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // One to one, each pixel takes exactly its own texel; a scaled picture is smoothed instead.
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const double u0 = static_cast<double>(area.left) / width, u1 = static_cast<double>(area.right) / width;
  const double v0 = static_cast<double>(area.top) / height, v1 = static_cast<double>(area.bottom) / height;
  // For example, an 800 pixel wide picture placed from x = 240 to 1680 has scale 1.8, so an area
  // starting at 100 is drawn from 240 + 180 = 420.
  const double x0 = left + area.left * scale, x1 = left + area.right * scale;
  const double y0 = top + area.top * scale, y1 = top + area.bottom * scale;
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2d(u0, v0);
  glVertex2d(x0, y0);
  glTexCoord2d(u1, v0);
  glVertex2d(x1, y0);
  glTexCoord2d(u0, v1);
  glVertex2d(x0, y1);
  glTexCoord2d(u1, v1);
  glVertex2d(x1, y1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void GlPresenter::Prepare(const FrameView& frame, const FrameDamage& damage, bool) {
  const int width = frame.width, height = frame.height;
  const Rect whole{0, 0, width, height};
  if (texture_ == 0 || textureWidth_ != width || textureHeight_ != height) {
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    textureWidth_ = width;
    textureHeight_ = height;
    // New storage has undefined contents, so neither a partial upload nor a partial draw may build
    // on it.
    textureHoldsPicture_ = false;
    backHoldsPicture_ = false;
  }
  // The box around what changed since the picture shown last.
  const Rect area = (textureHoldsPicture_ ? damage.sinceLast.Bounds() : whole).Intersection(whole);
  if (!area.Empty()) {
    // Either order is a layout OpenGL takes as it is: the upload is a copy.
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The row length is the stride in pixels, and the skips move the start to the area's corner:
    // with stride 800, left 10 and top 5, reading begins at pixel 5 * 800 + 10 = 4010.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, frame.stride);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, area.left);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, area.top);
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.left, area.top, area.right - area.left,
                    area.bottom - area.top, frame.order == ChannelOrder::kRgba ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE,
                    frame.pixels);
    // These settings belong to the context, and GlQuadRenderer::TextureFor relies on their
    // defaults when it uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  }
  textureHoldsPicture_ = true;
  const bool oneToOne = surface_.DrawableWidth() == width && surface_.DrawableHeight() == height;
  // A scaled picture is drawn whole because DrawPicture clears the back buffer first, which would
  // wipe what lies outside the area.
  const Rect drawn = backHoldsPicture_ && oneToOne ? area : whole;
  if (!drawn.Empty()) DrawPicture(drawn);
  backHoldsPicture_ = true;
  glFinish();
}

std::vector<uint32_t> GlPresenter::ReadScreen() {
  if (!backHoldsPicture_ && texture_ != 0) DrawPicture(Rect{0, 0, textureWidth_, textureHeight_});
  return ReadGlBackBuffer(surface_.DrawableWidth(), surface_.DrawableHeight());
}

std::vector<uint32_t> ReadGlBackBuffer(int width, int height) {
  std::vector<uint32_t> bottomUp(static_cast<std::size_t>(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
  std::vector<uint32_t> pixels(bottomUp.size());
  for (int y = 0; y < height; ++y) {
    // OpenGL returns the bottom row first; with height 600, row 0 is taken from row 599.
    std::copy_n(bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * width, width,
                pixels.data() + static_cast<std::size_t>(y) * width);
  }
  for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  return pixels;
}

}  // namespace platform
