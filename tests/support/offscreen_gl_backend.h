// The tests' offscreen OpenGL backend: a window of SDL's offscreen driver
// with an OpenGL context (Mesa's llvmpipe, no display), for the reference
// renderer (GlQuadRenderer) the compositor is tested and measured against,
// and for frames put through OpenGL (GlPresenter). It has no keyboard and
// never loses its display; opened like any backend (App::OpenWith).
#pragma once

#include <memory>

#include "core/backend.h"
#include "support/gl_surface.h"

namespace platform::testing {

class OffscreenGlBackend : public Backend {
 public:
  ~OffscreenGlBackend() override;

  // Backend
  Screen& FrameScreen() override;
  bool VsyncOffered() const override;
  Nanos Now() override { return MonotonicNow(); }
  void PumpEvents(Nanos deadline) override;
  // OpenGL has finished the drawing.
  void WaitUntilPresented() override;
  std::vector<uint32_t> ReadShown() override;

  // The window's OpenGL surface, its context current.
  GlSurface& Surface();

  struct State;

 private:
  friend std::unique_ptr<Backend> OpenOffscreenGl(const GraphicsMode&, const BackendOptions&, BackendEvents&,
                                                  DisplayError&);
  explicit OffscreenGlBackend(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Opens it for `mode` (an App::Opener); null with `error` where SDL's
// offscreen driver or OpenGL is not there.
std::unique_ptr<Backend> OpenOffscreenGl(const GraphicsMode& mode, const BackendOptions& options,
                                         BackendEvents& events, DisplayError& error);

}  // namespace platform::testing
