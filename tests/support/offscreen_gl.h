// The tests' offscreen OpenGL backend opened on its own, with a scripted
// keyboard behind its events: for the GL tests and the benchmarks.
#pragma once

#include <memory>

#include "support/offscreen_gl_backend.h"

namespace platform::testing {

class OffscreenGl : private DisplayListener {
 public:
  explicit OffscreenGl(const GraphicsMode& mode = GraphicsMode{800, 600, 0, 60}) {
    auto opened = OpenOffscreenGl(mode, BackendOptions{}, events, error);
    backend.reset(static_cast<OffscreenGlBackend*>(opened.release()));
  }
  // Null when it could not open; `error` says why.
  std::unique_ptr<OffscreenGlBackend> backend;
  DisplayError error;
  ScriptedKeyboard keys;
  BackendEvents events{"test", keys, *this};

 private:
  void DisplayLost(bool) override {}
};

}  // namespace platform::testing
