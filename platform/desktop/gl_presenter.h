// GlPresenter: the desktop's Screen, putting the compositor's finished
// frames on a GlSurface.
//
// A frame goes to OpenGL as one RGBA texture (a plain copy, the compositor's
// own layout) and is drawn as one textured quad; on a drawable of another
// size it is scaled to fit, aspect kept, centred on black. Only the part of
// a frame that changed is uploaded. When the back buffer keeps its picture
// between presents (a pbuffer, or a window updated by copying a box of the
// back buffer), only that part is drawn and copied too; otherwise every
// present draws the whole picture and swaps. Prepare does the upload and
// the drawing and waits for OpenGL to finish them (on llvmpipe that is
// where the time goes, and it grows with the changed area); Present only
// swaps or copies the finished back buffer to the window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "gl_surface.h"
#include "renderer.h"

namespace platform {

// What a swapped back buffer still holds: the picture of `age` presents ago
// (EGL_EXT_buffer_age; 0 when unknown). Remembers the last few presents'
// changes to tell which part of such a buffer must be drawn again.
class DamageHistory {
 public:
  // The part of a back buffer `age` presents old that differs from the new
  // picture, which differs from the last one shown only inside `changed`.
  Rect ToRedraw(int age, const Rect& changed, const Rect& whole) const;
  void Presented(const Rect& changed);

 private:
  std::array<Rect, 3> recent_{};  // newest first
  int known_ = 0;
};

class GlPresenter : public Screen {
 public:
  // Copies `area` of the back buffer to the window; `height` is the
  // drawable's, for systems that count rows from the bottom.
  using SubBufferCopy = std::function<void(const Rect& area, int height)>;
  // A swap that tells the compositor which part changed, and the age of the
  // back buffer it leaves (EGL_KHR_swap_buffers_with_damage, EGL_EXT_buffer_age).
  struct DamageSwap {
    std::function<void(const Rect& changed, int height)> swap;
    std::function<int()> bufferAge;
  };
  enum class Method {
    kSwap,            // the back buffer is undefined after a present
    kKeptBackBuffer,  // a pbuffer: the back buffer is all there is
    kCopySubBuffer,   // the window is updated with SubBufferCopy
    kSwapWithDamage,  // swaps with DamageSwap, redrawing what the age asks
  };

  // The surface's GL context must be current from here to the destructor.
  GlPresenter(GlSurface& surface, Method method, SubBufferCopy copy = {},
              DamageSwap damageSwap = {});
  ~GlPresenter() override;
  GlPresenter(const GlPresenter&) = delete;
  GlPresenter& operator=(const GlPresenter&) = delete;

  void Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) override;
  void Present() override;
  // The window or the back buffer no longer shows our picture (an exposure,
  // or a display given back): the next present draws and shows all of it.
  void ForgetShownPicture();
  // What the screen shows: the back buffer, drawn again from the last
  // picture when presenting does not keep it. For tests.
  std::vector<uint32_t> ReadScreen();

 private:
  // Draws `area` of the last picture into the back buffer.
  void DrawPicture(const Rect& area);

  // What Present does with the back buffer Prepare drew.
  enum class Step { kNothing, kSwap, kCopy, kSwapWithDamage };
  struct PendingPresent {
    Step step = Step::kNothing;
    Rect area;  // to copy, or the damage to report
    int height = 0;
    bool vsync = false;
  };

  GlSurface& surface_;
  Method method_;
  SubBufferCopy copy_;
  DamageSwap damageSwap_;
  DamageHistory history_;
  unsigned texture_ = 0;  // the last picture shown
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  bool textureHoldsPicture_ = false;
  bool backHoldsPicture_ = false;
  bool windowNeedsAll_ = true;
  PendingPresent pending_;
};

}  // namespace platform
