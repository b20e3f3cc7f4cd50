// The web backend (backend.h): the program's frames on the page's <canvas>,
// its keys from the page's key events, and its waits handed back to the
// browser. The page side is library.js.
//
// The programs keep their blocking frame loops. The page's JavaScript runs
// only while the program waits, so every wait here suspends the program
// (Asyncify unwinds its stack) and lets the browser run its event loop:
// timers, input, painting. What it provides in the browser:
//  [x] Exact pixels: the latest finished frame put into the canvas at the
//      browser's refresh (requestAnimationFrame), what changed since the
//      last refresh (putImageData, or a WebGL texture with ?present=webgl),
//      shown 1:1, while the program keeps its own pace; a full-screen
//      program's picture scaled
//      to fit the page, aspect kept, centred on black, and the browser's
//      full screen on a click or F.
//  [x] The browser gets the thread at least once a frame (the core's pump
//      gives a late frame a wait of 0); nothing is caught up after a stall.
//  [x] Keys: keydown (with the browser's repeat flag), keyup and the page
//      losing the focus; a key held while the page had no focus shows
//      itself as an auto-repeat, which the core's key state ignores.
//  [ ] No vertical blank to wait for: paced flips are the core's.
//  [x] The browser's monotonic clock (performance.now), read by the
//      programs as 32-bit wrapping milliseconds as on the desktop; waits to
//      a deadline are timeouts of whole milliseconds.
//  [x] When the program ends the page keeps its last frame and says so.
#include <emscripten.h>

#include "backend.h"
#include "browser_keys.h"

extern "C" {
// 0 once the canvas is set up; otherwise `noCanvas` or `refused`, as it
// was given them.
int web_open(int width, int height, int fullScreen, int noCanvas, int refused);
// `rects` holds `count` rectangles, four ints each: left, top, right, bottom.
void web_present(const uint32_t* rgba, int width, int height, const int* rects, int count);
// The next queued key event's kind (0: none left), its keyCode, and its key
// name (at most `capacity` bytes with the terminating zero).
int web_next_key_event(int* keyCode, char* key, int capacity);
void web_wait(int ms);
}

namespace platform {

namespace {

class WebBackend : public Backend, public Screen {
 public:
  explicit WebBackend(BackendEvents& events) : events_(events) {}

  Screen& FrameScreen() override { return *this; }
  bool VsyncOffered() const override { return false; }

  // performance.now(): milliseconds since the page started, never going
  // back, with a fraction.
  Nanos Now() override { return static_cast<Nanos>(emscripten_get_now() * 1e6); }

  void PumpEvents(Nanos deadline) override {
    if (deadline != kPollOnly) {
      const Nanos left = deadline - Now();
      web_wait(left > 0 ? static_cast<int>((left + kNanosPerMilli - 1) / kNanosPerMilli) : 0);
    }
    int keyCode = 0;
    char key[32];
    for (;;) {
      const auto kind = static_cast<web::KeyEventKind>(web_next_key_event(&keyCode, key, sizeof key));
      switch (kind) {
        case web::KeyEventKind::kNone:
          return;
        case web::KeyEventKind::kPress:
        case web::KeyEventKind::kRepeat:
          events_.KeyPressed(web::VirtualKeyForBrowser(keyCode, key), kind == web::KeyEventKind::kRepeat);
          break;
        case web::KeyEventKind::kRelease:
          events_.KeyReleased(web::VirtualKeyForBrowser(keyCode, key));
          break;
        case web::KeyEventKind::kFocusLost:
          events_.FocusLost();
          break;
      }
    }
  }

  void Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool) override {
    frame_ = rgba;
    width_ = width;
    height_ = height;
    changed_.clear();
    for (const Rect& area : damage.sinceLast.Rects()) {
      changed_.insert(changed_.end(), {area.left, area.top, area.right, area.bottom});
    }
  }
  // The page keeps the changed rectangles and draws them at the next refresh.
  void Present() override {
    web_present(frame_, width_, height_, changed_.data(), static_cast<int>(changed_.size() / 4));
  }

  // Runs the page's exit handlers (onExit) with the code and stops here: in
  // the browser a program's main, once it has waited, returns to no one.
  void Close(int exitCode) override { emscripten_force_exit(exitCode); }

 private:
  BackendEvents& events_;
  const uint32_t* frame_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<int> changed_;  // rectangles, four ints each
};

}  // namespace

std::unique_ptr<Backend> OpenBackend(const GraphicsMode& mode, const BackendOptions&,
                                     BackendEvents& events, DisplayError& error) {
  const int failed = web_open(mode.width, mode.height, mode.Kind() == DisplayKind::kFullScreen,
                              static_cast<int>(DisplayErrorCode::kNoCanvas),
                              static_cast<int>(DisplayErrorCode::kCanvasRefused));
  if (failed != 0) {
    error.code = static_cast<DisplayErrorCode>(failed);
    if (error.code == DisplayErrorCode::kCanvasRefused) error.detail = "it offers neither a 2D nor a WebGL context";
    return nullptr;
  }
  return std::make_unique<WebBackend>(events);
}

}  // namespace platform
