// Graphics: the immediate-mode drawing interface the programs call.
//
// It holds the drawing state (colour, alpha, blend, scale, clear colour),
// forwards draws to a Renderer and paces Flip. The initial state is colour
// white, alpha 1.0, masked blending, clear colour black, scale 1.
#pragma once

#include <functional>

#include "core/clock.h"
#include "core/draw_state.h"
#include "core/image.h"
#include "core/renderer.h"

namespace platform {

// Whether graphics take a window or the whole display.
enum class DisplayKind { kWindow, kFullScreen };

// Graphics as the programs open them: depth 0 asks for a window, any other
// depth for full screen at that many bits per pixel.
struct GraphicsMode {
  int width = 800;
  int height = 600;
  int depth = 0;
  int hertz = 60;
  DisplayKind Kind() const { return depth == 0 ? DisplayKind::kWindow : DisplayKind::kFullScreen; }
};

// Paces Flip(-1): with the display's vertical blank when calibration found
// the display running at the requested rate, otherwise by sleeping to a
// software target that advances 1000 / hz ms per frame, the remainder
// (1000 mod hz) accumulated so that at 60 Hz the spacings run 16, 17, 17.
class FlipPacer {
 public:
  FlipPacer(Clock& clock, int hertz);

  // Presents with vertical-blank sync for up to a second, timing each
  // present; three presents in a row of 1000 / hz ms (+- 1 ms) mean the
  // display runs at the rate and later paced flips use the vertical blank.
  // Stops early once `stop` says the run is ending. Returns whether they
  // will.
  template <class PresentWithVsync, class Stop>
  bool Calibrate(PresentWithVsync present, Stop stop);

  bool UsesVsync() const { return usesVsync_; }
  // Sleeps until the next frame's target time; when already late, restarts
  // the target from now instead of catching up.
  void WaitForNextFrame();

 private:
  Clock& clock_;
  int hertz_;
  int32_t period_;
  int32_t remainderStep_;
  int32_t remainder_ = 0;
  Millis target_;
  bool usesVsync_ = false;
};

// How Flip presents, numbered as Flip takes them.
enum class FlipSync : int {
  kPaced = -1,        // paced to the rate graphics were opened with
  kImmediate = 0,     // at once
  kVerticalBlank = 1, // at the display's next vertical blank
};

class Graphics {
 public:
  // `hertz` is the rate Flip(-1) paces to.
  Graphics(Renderer& renderer, Clock& clock, int hertz = 60);

  void SetClsColor(int r, int g, int b);
  void Cls();
  void SetColor(int r, int g, int b);
  void SetAlpha(float alpha);
  // Modes this layer does not draw fall back to masked drawing.
  void SetBlend(int mode);
  void SetBlend(BlendMode mode) { state_.blend = mode; }
  void SetScale(float scaleX, float scaleY);

  void DrawImage(const Image& image, float x, float y, int frame = 0);
  void DrawOval(float x, float y, float width, float height);

  // Negative syncs pace, positive ones wait for the vertical blank.
  void Flip(int sync);
  void Flip(FlipSync sync);

  // Runs FlipPacer::Calibrate with this graphics' presents, until done or
  // `stop` returns true (the run is ending: its display is gone, say).
  bool CalibratePacing(const std::function<bool()>& stop = [] { return false; });

  const DrawState& State() const { return state_; }

 private:
  Renderer& renderer_;
  FlipPacer pacer_;
  DrawState state_;
};

template <class PresentWithVsync, class Stop>
bool FlipPacer::Calibrate(PresentWithVsync present, Stop stop) {
  const Millis start = clock_.Millisecs();
  int onRate = 0;
  while (!usesVsync_ && !stop() && MillisSince(clock_.Millisecs(), start) < 1000) {
    const Millis before = clock_.Millisecs();
    present();
    const int32_t took = MillisSince(clock_.Millisecs(), before);
    onRate = (took >= period_ - 1 && took <= period_ + 1) ? onRate + 1 : 0;
    usesVsync_ = onRate == 3;
  }
  target_ = clock_.Millisecs();
  return usesVsync_;
}

}  // namespace platform
