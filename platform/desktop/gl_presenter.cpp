/*
 * Uploads each frame to a texture, draws it into the back buffer and leaves a pending step that
 * Present then carries out. How much is uploaded and drawn depends on three flags: whether the
 * texture, the back buffer and the window still hold the last picture. Prepare picks one of three
 * paths from the method, the drawable's size and vsync: a swap reporting damage, a plain swap of
 * the whole picture, or an update of a kept back buffer. Each Prepare must be followed by its
 * Present, since the flags and history already count the frame as shown.
 */
#include "gl_presenter.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL2/SDL_opengl.h>

#include <algorithm>

namespace platform {

// A buffer of age 1 lacks only this frame's change; age 3 also lacks the two before it, recent_[0]
// and recent_[1]. With three changes remembered, age 4 is the oldest that can be patched; an
// unknown or older age redraws everything.
Rect DamageHistory::ToRedraw(int age, const Rect& changed, const Rect& whole) const {
  if (age <= 0 || age - 1 > known_) return whole;
  Rect area = changed;
  for (int i = 0; i < age - 1; ++i) area.Include(recent_[static_cast<std::size_t>(i)]);
  return area;
}

// Shifts from the oldest end so that no entry is overwritten before it is copied. It must follow
// ToRedraw for the same frame, which expects recent_[0] to be the previous present's change.
void DamageHistory::Presented(const Rect& changed) {
  for (std::size_t i = recent_.size() - 1; i > 0; --i) recent_[i] = recent_[i - 1];
  recent_[0] = changed;
  known_ = std::min<int>(known_ + 1, static_cast<int>(recent_.size()));
}

GlPresenter::GlPresenter(GlSurface& surface, Method method, SubBufferCopy copy,
                         DamageSwap damageSwap)
    : surface_(surface), method_(method), copy_(std::move(copy)), damageSwap_(std::move(damageSwap)) {}

GlPresenter::~GlPresenter() {
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

// The texture is still good, so the next Prepare redraws from it and uploads only what changed.
void GlPresenter::ForgetShownPicture() {
  windowNeedsAll_ = true;
  backHoldsPicture_ = false;
}

void GlPresenter::DrawPicture(const Rect& area) {
  const int drawableWidth = surface_.DrawableWidth();
  const int drawableHeight = surface_.DrawableHeight();
  glViewport(0, 0, drawableWidth, drawableHeight);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top and bottom are swapped so that y grows downwards, as in the picture's rows.
  glOrtho(0, drawableWidth, drawableHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const int width = textureWidth_;
  const int height = textureHeight_;
  const bool oneToOne = drawableWidth == width && drawableHeight == height;
  // On a drawable of another size the picture is scaled to fit, its aspect
  // ratio kept, and centred on black; `area` is then the whole picture.
  const double scale = oneToOne ? 1.0
                                : std::min(static_cast<double>(drawableWidth) / width,
                                           static_cast<double>(drawableHeight) / height);
  // A 640x480 picture on a 1920x1080 drawable gets scale 2.25 and is 1440 wide, leaving 240 black
  // columns on either side and top at 0.
  const double left = oneToOne ? 0.0 : (drawableWidth - width * scale) / 2;
  const double top = oneToOne ? 0.0 : (drawableHeight - height * scale) / 2;
  if (!oneToOne) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // At equal size each texel lands on one pixel, so nearest filtering keeps the picture exact;
  // linear smooths a scaled one.
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // Takes the texture's colour as it is, whatever the current GL colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const double u0 = static_cast<double>(area.left) / width, u1 = static_cast<double>(area.right) / width;
  const double v0 = static_cast<double>(area.top) / height, v1 = static_cast<double>(area.bottom) / height;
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

void GlPresenter::Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage,
                          bool vsync) {
  const Rect whole{0, 0, width, height};
  const Rect changed = damage.sinceLast.Bounds();
  if (texture_ == 0 || textureWidth_ != width || textureHeight_ != height) {
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A null pointer only allocates storage with undefined contents, so clearing
    // textureHoldsPicture_ makes the upload below cover the whole picture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    textureWidth_ = width;
    textureHeight_ = height;
    textureHoldsPicture_ = false;
    backHoldsPicture_ = false;
  }
  Rect area = textureHoldsPicture_ ? changed : whole;
  // Clipped to the picture because OpenGL rejects an update reaching outside the texture, and the
  // source has no pixels there.
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, width);
  area.bottom = std::min(area.bottom, height);
  if (!area.Empty()) {
    // RGBA bytes are the texture's own layout: the upload is a plain copy.
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The row length and skips let OpenGL pick the changed box out of the full frame without a
    // packed copy. They are global unpack state, so they go back to 0 afterwards for other
    // uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, area.left);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, area.top);
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.left, area.top, area.right - area.left,
                    area.bottom - area.top, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  }
  textureHoldsPicture_ = true;

  const bool oneToOne = surface_.DrawableWidth() == width && surface_.DrawableHeight() == height;
  const bool waitForBlank = vsync && surface_.VsyncOffered();
  if (method_ == Method::kSwapWithDamage && oneToOne && !waitForBlank) {
    // After an exposure or a lost display the history says nothing.
    const int age = windowNeedsAll_ ? 0 : damageSwap_.bufferAge();
    const Rect redraw = history_.ToRedraw(age, area, whole);
    if (!redraw.Empty()) DrawPicture(redraw);
    // When the window needs everything, the whole picture goes into the history too, so a later
    // buffer from before this present is also redrawn in full.
    const Rect damage = windowNeedsAll_ ? whole : area;
    history_.Presented(damage);
    windowNeedsAll_ = false;
    pending_ = PendingPresent{Step::kSwapWithDamage, damage, height, false};
  } else if (method_ == Method::kSwap || method_ == Method::kSwapWithDamage || !oneToOne || waitForBlank) {
    // A swap leaves the back buffer undefined, so nothing in it can be reused by the next frame.
    DrawPicture(whole);
    backHoldsPicture_ = false;
    windowNeedsAll_ = true;  // a damage swap after this one starts afresh
    pending_ = PendingPresent{Step::kSwap, whole, height, vsync};
  } else {
    // An unknown back buffer gets the whole picture once; later frames draw only their change on
    // top of it.
    if (!backHoldsPicture_) area = whole;
    if (!area.Empty()) DrawPicture(area);
    backHoldsPicture_ = true;
    pending_ = PendingPresent{};
    if (method_ == Method::kCopySubBuffer) {
      // The window can need more than was just drawn, so the box to copy is chosen separately. A
      // kept back buffer without copying leaves nothing pending.
      const Rect shown = windowNeedsAll_ ? whole : area;
      windowNeedsAll_ = false;
      if (!shown.Empty()) pending_ = PendingPresent{Step::kCopy, shown, height, false};
    }
  }
  // Waits here so that the drawing time falls in Prepare and not in Present.
  glFinish();
}

void GlPresenter::Present() {
  switch (pending_.step) {
    case Step::kNothing:
      break;
    case Step::kSwap:
      surface_.SwapBuffers(pending_.vsync);
      break;
    case Step::kCopy:
      copy_(pending_.area, pending_.height);
      break;
    case Step::kSwapWithDamage:
      damageSwap_.swap(pending_.area, pending_.height);
      break;
  }
  // Cleared so that a second Present without a new Prepare does nothing.
  pending_ = PendingPresent{};
}

std::vector<uint32_t> GlPresenter::ReadScreen() {
  // Draws only into the back buffer and leaves the flags alone, so the next Prepare behaves as if
  // this had not been called.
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
    // OpenGL returns the bottom row first: with height 480, row 0 comes from row 479.
    std::copy_n(bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * width, width,
                pixels.data() + static_cast<std::size_t>(y) * width);
  }
  // Forces alpha to opaque, so comparing pixels does not depend on what the buffer stored there.
  for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
  return pixels;
}

}  // namespace platform
