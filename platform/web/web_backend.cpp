// The web backend (backend.h): the program's frames on the page's <canvas>,
// its keys from the page's key events, and its waits handed back to the
// browser. The page side is library.js.
//
// The programs keep their blocking frame loops. The page's JavaScript runs
// only while the program waits, so every wait here suspends the program
// (Asyncify unwinds its stack) and lets the browser run its event loop:
// timers, input, painting. The page keeps its last frame when the program
// ends, and says so.
//
// The contract's items (backend.h) in a browser:
//  [x] Depth 0: an 800 x 600 window titled "Demo", a close box only, not resizable.
//      (An 800 x 600 canvas; the page's title and the browser's tab are the
//      window's.)
//  [ ] The window's client area at (32, 32).
//      Not on this place, because the page lays its canvas out.
//  [ ] Full screen in the asked mode (32, 24 or 16 bits, the refresh nearest the asked one).
//      Not on this place, because a page cannot switch display modes.
//  [x] Full screen without that mode: the desktop's size, the picture fitted, aspect kept, centred on black.
//      (A canvas of the page's size in device pixels, the picture fitted
//      here (ScreenCopies), so the browser never scales it; the browser's
//      full screen on a click or F.)
//  [ ] The display's mode back on every way out.
//      Not on this place, because it never changes it.
//  [x] Both buffers black at the start.
//  [ ] The arrow pointer shown; in full screen, moved to the centre.
//      Not on this place in full screen, because a page cannot move the
//      pointer; the browser's own is shown.
//  [x] Every frame shown exactly as the compositor made it, only what changed put.
//      (The latest finished frame put at the browser's refresh, what
//      changed since the last refresh: putImageData, or a WebGL texture with
//      ?present=webgl. A window's frames are drawn where the page reads
//      them.)
//  [ ] Paced flips wait for the vertical blank (VsyncOffered).
//      Not on this place, because a page's program cannot wait for it:
//      paced flips are the core's.
//  [x] Now: the monotonic clock in nanoseconds; waits wake at their deadline or at an event.
//      (performance.now; waits to a deadline are timeouts of whole
//      milliseconds, and the browser gets the thread at least once a
//      frame.)
//  [x] Keys in virtual-key numbers: presses with the platform's auto-repeat flag, releases.
//  [x] The focus lost, and gained with the keys down at that moment (also once at open).
//      (The browser tells no keys held then: a key held since shows itself
//      as an auto-repeat, which the core's key state ignores.)
//  [ ] A full-screen display lost (a task switch minimised it) and back.
//      Not on this place, because a hidden page just gets no refreshes.
//  [ ] The display gone for good (its server went away) ends the run with one line.
//      Not on this place, because a page outlives its program.
//  [ ] Termination requests (signals, a console's Ctrl+C, the session ending) end the run with 128 + the signal.
//      Not on this place, because a page gets none: closing the tab ends it.
//  [ ] The close request (the close box, Alt+F4) is ignored.
//      Not on this place, because a page has none: closing its tab ends it.
//  [x] Failures said as a DisplayError (display_error.h), never in the platform's words.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/backend.h"
#include "web/browser_keys.h"
#include "core/screen_copies.h"

extern "C" {
// 0 once the canvas is set up; otherwise `noCanvas` or `refused`, as it
// was given them.
int web_open(int width, int height, int fullScreen, int noCanvas, int refused);
// The size, in device pixels, the canvas should have to show a width x
// height frame: the frame's own for a window, the page's for full screen.
void web_screen_size(int width, int height, int* screenWidth, int* screenHeight);
// Shows the width x height RGBA picture at `rgba` (which stays as it is until
// the next call); `rects` holds the `count` rectangles, four ints each
// (left, top, right, bottom), where it differs from the picture shown last.
void web_present(const uint32_t* rgba, int width, int height, const int* rects, int count);
// The next queued key event's kind (0: none left), its keyCode, and its key
// name (at most `capacity` bytes with the terminating zero).
int web_next_key_event(int* keyCode, char* key, int capacity);
void web_wait(int ms);
// The canvas's size, and what it shows as 0xFFRRGGBB pixels, top row first.
void web_canvas_size(int* width, int* height);
void web_read_canvas(uint32_t* pixels, int width, int height);
int web_draw_pending();
}

namespace platform {

namespace {

class WebBackend : public Backend, public ScreenPort {
 public:
  WebBackend(const GraphicsMode& mode, BackendEvents& events) : mode_(mode), events_(events) {}

  Screen& FrameScreen() override { return frames_; }
  bool VsyncOffered() const override { return false; }

  // performance.now(): milliseconds since the page started, never going
  // back, with a fraction.
  Nanos Now() override { return static_cast<Nanos>(emscripten_get_now() * 1e6); }

  // The browser's timers may fire a little before their time by this
  // clock: the wait goes on until the deadline has come.
  void PumpEvents(Nanos deadline) override {
    TakeKeyEvents();
    if (deadline == kPollOnly) return;
    do {
      const Nanos left = deadline - Now();
      web_wait(left > 0 ? static_cast<int>((left + kNanosPerMilli - 1) / kNanosPerMilli) : 0);
      TakeKeyEvents();
    } while (Now() < deadline && !events_.EndRequested());
  }

  // The canvas gets a presented frame at the browser's next refresh; a
  // hidden page has none, so the wait is bounded.
  void WaitUntilPresented() override {
    const Nanos limit = Now() + 100 * kNanosPerMilli;
    while (web_draw_pending() && Now() < limit) web_wait(1);
  }

  std::vector<uint32_t> ReadShown() override {
    int width = 0, height = 0;
    web_canvas_size(&width, &height);
    std::vector<uint32_t> shown(static_cast<std::size_t>(width) * height);
    if (!shown.empty()) web_read_canvas(shown.data(), width, height);
    return shown;
  }

  // ScreenPort: the canvas, of the frame's size for a window and of the
  // page's (in device pixels) for full screen, in a canvas's RGBA. A
  // window's frames are drawn where the page reads them (ScreenCopies);
  // the page reads a picture only at its next refresh, and only the last
  // one presented, which the program leaves as it is until the next.
  ScreenShape Shape() override {
    int width = mode_.width, height = mode_.height;
    web_screen_size(mode_.width, mode_.height, &width, &height);
    return {width, height, PixelFormat::Rgba8888()};
  }
  std::unique_ptr<ScreenBuffer> MakeBuffer(const ScreenShape& shape) override {
    return std::make_unique<MemoryScreenBuffer>(shape);
  }
  // The page keeps the changed rectangles and draws them at the next refresh.
  void Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool) override {
    rects_.clear();
    for (const Rect& area : changed) rects_.insert(rects_.end(), {area.left, area.top, area.right, area.bottom});
    const ScreenView& view = buffer.View();
    web_present(reinterpret_cast<const uint32_t*>(view.bytes), view.width, view.height, rects_.data(),
                static_cast<int>(changed.size()));
  }

  // Runs the page's exit handlers (onExit) with the code and stops here: in
  // the browser a program's main, once it has waited, returns to no one.
  void Close(int exitCode) override { emscripten_force_exit(exitCode); }

 private:
  void TakeKeyEvents() {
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
        case web::KeyEventKind::kFocusGained:
          events_.FocusGained({});
          break;
      }
    }
  }

  GraphicsMode mode_;
  BackendEvents& events_;
  ScreenCopies frames_{*this, 2};
  std::vector<int> rects_;  // the changed rectangles, four ints each
};

}  // namespace

std::unique_ptr<Backend> OpenBackend(const GraphicsMode& mode, const BackendOptions& /*options*/,
                                     BackendEvents& events, DisplayError& error) {
  const int failed = web_open(mode.width, mode.height, mode.Kind() == DisplayKind::kFullScreen,
                              static_cast<int>(DisplayErrorCode::kNoCanvas),
                              static_cast<int>(DisplayErrorCode::kCanvasRefused));
  if (failed != 0) {
    error.code = static_cast<DisplayErrorCode>(failed);
    if (error.code == DisplayErrorCode::kCanvasRefused) error.detail = "it offers neither a 2D nor a WebGL context";
    return nullptr;
  }
  // The page is where the keys go once it is open; which keys are down
  // the browser does not tell.
  events.FocusGained({});
  return std::make_unique<WebBackend>(mode, events);
}

}  // namespace platform
