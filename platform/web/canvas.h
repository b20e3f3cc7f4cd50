// The web backend: the program's frames on the page's <canvas>, its keys
// from the page's key events, and its waits handed back to the browser.
//
// The programs keep their blocking frame loops. The page's JavaScript runs
// only while the program waits, so every wait here suspends the program
// (Asyncify unwinds its stack) and lets the browser run its event loop:
// timers, input, painting. What it provides in the browser:
//  [x] Exact pixels: the changed part of each of the compositor's frames
//      put into the canvas (putImageData, or a WebGL texture with
//      ?present=webgl), shown 1:1; a full-screen program's picture scaled
//      to fit the page, aspect kept, centred on black, and the browser's
//      full screen on a click or F.
//  [x] The browser gets the thread at least once a frame, also when the
//      frame loop is late and would not wait; nothing is caught up after
//      a stall.
//  [x] Keys as on the desktop: presses counted without auto-repeat, keys
//      held when the page got the focus ignored until released, presses
//      not yet queried forgotten when it loses it.
//  [x] Milliseconds from the browser's monotonic clock (performance.now),
//      32-bit and wrapping as on the desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "clock.h"
#include "graphics.h"
#include "keyboard.h"
#include "renderer.h"

namespace platform {

class Canvas : public Screen, public Keyboard {
 public:
  // Sets up the page's canvas for the mode, or returns null and says why
  // in `error` (no canvas on the page, or the browser cannot draw on it).
  static std::unique_ptr<Canvas> Open(const GraphicsMode& mode, std::string& error);

  // Screen: puts the changed part on the canvas. Yields to the browser
  // first when the program has not since the previous frame.
  void Show(const uint32_t* rgba, int width, int height, const Rect& changed, bool vsync) override;
  // Keyboard: both take the page's pending key events first.
  int KeyHit(int key) override;
  bool KeyDown(int key) override;

  // Takes every key event the page has queued.
  void PumpEvents();
  // Suspends the program for about `ms` milliseconds (0: only until the
  // browser has run what is pending) while the browser runs.
  void Yield(int32_t ms);

 private:
  explicit Canvas(const GraphicsMode& mode) : mode_(mode) {}

  GraphicsMode mode_;
  KeyState keys_;
  bool yieldedSinceShow_ = true;
};

// The browser's monotonic clock; its sleeps and message waits yield to the
// browser, the latter taking the page's key events afterwards.
class CanvasClock : public Clock {
 public:
  explicit CanvasClock(Canvas& canvas) : canvas_(canvas) {}
  Millis Millisecs() override;
  void Delay(int32_t ms) override;
  void WaitMessages(int32_t ms) override;

 private:
  Canvas& canvas_;
};

}  // namespace platform
