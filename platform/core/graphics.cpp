/*
 * Keeps the drawing state, hands it to the renderer with each draw, and times presents. Setters
 * only change the state, so they affect later draws and not earlier ones. A paced Flip either lets
 * the vertical blank do the waiting or sleeps first and presents at once, depending on whether
 * calibration succeeded.
 */
#include "core/graphics.h"

#include <algorithm>

namespace platform {

// The rate is held to at least 1 because it divides 1000.
FlipPacer::FlipPacer(Clock& clock, int hertz)
    : clock_(clock),
      hertz_(std::max(1, hertz)),
      period_(1000 / hertz_),
      remainderStep_(1000 % hertz_),
      target_(clock.Millisecs()) {}

void FlipPacer::WaitForNextFrame() {
  target_ += static_cast<Millis>(period_);
  remainder_ += remainderStep_;
  // At 60 Hz the step is 40: the remainder goes 40, then 80 less 60 = 20, then 60 less 60 = 0, so
  // the frames take 16, 17 and 17 ms, 50 in all.
  if (remainder_ >= hertz_) {
    remainder_ -= hertz_;
    target_ += 1;
  }
  const int32_t ahead = MillisSince(target_, clock_.Millisecs());
  if (ahead > 0) {
    clock_.Delay(ahead);
  } else {
    // Without this a long stall would be followed by a burst of frames with no sleep between them.
    target_ = clock_.Millisecs();
  }
}

Graphics::Graphics(Renderer& renderer, Clock& clock, int hertz)
    : renderer_(renderer), pacer_(clock, hertz) {}

void Graphics::SetClsColor(int r, int g, int b) {
  state_.clsColour = Rgb{ClampComponent(r), ClampComponent(g), ClampComponent(b)};
}

void Graphics::Cls() { renderer_.Cls(state_.clsColour); }

void Graphics::SetColor(int r, int g, int b) {
  state_.colour = Rgb{ClampComponent(r), ClampComponent(g), ClampComponent(b)};
}

void Graphics::SetAlpha(float alpha) { state_.alpha = AlphaByte(alpha); }

void Graphics::SetBlend(int mode) {
  SetBlend(mode == static_cast<int>(kLightBlend) ? kLightBlend : kMaskBlend);
}

void Graphics::SetScale(float scaleX, float scaleY) {
  state_.scaleX = scaleX;
  state_.scaleY = scaleY;
}

void Graphics::DrawImage(const Image& image, float x, float y, int frame) {
  renderer_.DrawImage(image, frame, x, y, state_);
}

void Graphics::DrawOval(float x, float y, float width, float height) {
  renderer_.DrawOval(x, y, width, height, state_);
}

void Graphics::Flip(int sync) {
  Flip(sync < 0 ? FlipSync::kPaced : sync == 0 ? FlipSync::kImmediate : FlipSync::kVerticalBlank);
}

void Graphics::Flip(FlipSync sync) {
  switch (sync) {
    case FlipSync::kPaced:
      if (pacer_.UsesVsync()) {
        renderer_.Present(true);
      } else {
        // The sleep comes before the present, so the picture appears at the target time.
        pacer_.WaitForNextFrame();
        renderer_.Present(false);
      }
      break;
    case FlipSync::kImmediate:
      renderer_.Present(false);
      break;
    case FlipSync::kVerticalBlank:
      renderer_.Present(true);
      break;
  }
}

bool Graphics::CalibratePacing(const std::function<bool()>& stop) {
  return pacer_.Calibrate([this] { renderer_.Present(true); }, stop);
}

}  // namespace platform
