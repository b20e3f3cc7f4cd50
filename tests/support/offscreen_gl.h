// The X11 backend on SDL's offscreen driver (OpenGL on Mesa's llvmpipe,
// no display), with a scripted keyboard behind its events: for the GL tests
// and the benchmarks.
#pragma once

#include <memory>

#include "x11/x11_backend.h"

namespace platform::testing {

class OffscreenGl : private DisplayListener {
 public:
  explicit OffscreenGl(const GraphicsMode& mode = GraphicsMode{800, 600, 0, 60}) {
    backend = X11Backend::Open(mode, BackendOptions{true}, events, error);
  }
  // Null when it could not open; `error` says why.
  std::unique_ptr<X11Backend> backend;
  DisplayError error;
  ScriptedKeyboard keys;
  BackendEvents events{"test", keys, *this};

 private:
  void DisplayLost(bool) override {}
};

}  // namespace platform::testing
