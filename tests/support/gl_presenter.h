// GlPresenter: the Screen of the tests' offscreen OpenGL backend (the
// reference the compositor is tested and measured against), putting the
// compositor's finished frames on a GlSurface whose back buffer keeps its
// picture.
//
// A frame goes to OpenGL as one texture (a plain copy in either channel
// order), only the changed part uploaded, and that part is drawn as a
// textured quad; on a drawable of another size the picture is scaled to
// fit, aspect kept, centred on black (FitPicture), and drawn whole. Prepare
// does the upload and the drawing and waits for OpenGL to finish them.
#pragma once

#include <cstdint>
#include <vector>

#include "support/gl_surface.h"
#include "core/screen.h"

namespace platform {

class GlPresenter : public Screen {
 public:
  // The surface's GL context must be current from here to the destructor.
  explicit GlPresenter(GlSurface& surface) : surface_(surface) {}
  ~GlPresenter() override;
  GlPresenter(const GlPresenter&) = delete;
  GlPresenter& operator=(const GlPresenter&) = delete;

  void Prepare(const FrameView& frame, const FrameDamage& damage, bool vsync) override;
  void Present() override {}
  // The back buffer no longer shows our picture: the next present draws
  // all of it.
  void ForgetShownPicture() { backHoldsPicture_ = false; }
  // What the back buffer shows. For tests.
  std::vector<uint32_t> ReadScreen();

 private:
  // Draws `area` of the last picture into the back buffer.
  void DrawPicture(const Rect& area);

  GlSurface& surface_;
  unsigned texture_ = 0;  // the last picture shown
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  bool textureHoldsPicture_ = false;
  bool backHoldsPicture_ = false;
};

}  // namespace platform
