#include "canvas.h"

#include <emscripten.h>

#include "browser_keys.h"

// The page side, in library.js.
extern "C" {
int web_open(int width, int height, int fullScreen);
void web_present(const uint32_t* rgba, int width, int height, int left, int top, int right,
                 int bottom);
int web_next_key_event();
void web_wait(int ms);
}

namespace platform {

std::unique_ptr<Canvas> Canvas::Open(const GraphicsMode& mode, std::string& error) {
  const int opened = web_open(mode.width, mode.height, mode.Kind() == DisplayKind::kFullScreen);
  if (opened != 0) {
    error = opened == 1 ? "the page has no canvas to draw on"
                        : "this browser cannot draw on the page's canvas (it offers neither a 2D "
                          "nor a WebGL context)";
    return nullptr;
  }
  std::unique_ptr<Canvas> canvas(new Canvas(mode));
  canvas->keys_.Reset();
  return canvas;
}

void Canvas::Show(const uint32_t* rgba, int width, int height, const Rect& changed, bool) {
  // A frame loop that is late does not wait: without this the browser would
  // never get the thread back, and the page would freeze.
  if (!yieldedSinceShow_) Yield(0);
  yieldedSinceShow_ = false;
  web_present(rgba, width, height, changed.left, changed.top, changed.right, changed.bottom);
}

void Canvas::PumpEvents() {
  for (int event = web_next_key_event(); event != 0; event = web_next_key_event()) {
    web::ApplyKeyEvent(keys_, event);
  }
}

int Canvas::KeyHit(int key) {
  PumpEvents();
  return keys_.KeyHit(key);
}

bool Canvas::KeyDown(int key) {
  PumpEvents();
  return keys_.KeyDown(key);
}

void Canvas::Yield(int32_t ms) {
  web_wait(ms > 0 ? ms : 0);
  yieldedSinceShow_ = true;
}

Millis CanvasClock::Millisecs() {
  // performance.now(): milliseconds since the page started, never going
  // back. The low 32 bits, as the desktop's clock.
  return static_cast<Millis>(static_cast<uint64_t>(emscripten_get_now()));
}

void CanvasClock::Delay(int32_t ms) {
  if (ms > 0) canvas_.Yield(ms);
}

void CanvasClock::WaitMessages(int32_t ms) {
  if (ms > 0) canvas_.Yield(ms);
  canvas_.PumpEvents();
}

}  // namespace platform
