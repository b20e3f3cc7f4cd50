// Helpers shared by the tests and benchmarks: the ball image every pixel
// test draws, and renderers that record or forward what the programs draw.
#pragma once

#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "core/image.h"
#include "core/renderer.h"
#include "core/software_renderer.h"

namespace platform::testing {

// swirl's ball: an 8 x 8 white disc on opaque black, its handle at its centre.
inline Image BallImage() {
  Image ball(8, 8);
  const uint8_t rows[8] = {0x3C, 0x7E, 0x7E, 0xFF, 0xFF, 0x7E, 0x7E, 0x3C};
  Pixmap& pixels = ball.Lock(0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) pixels.WritePixel(x, y, (rows[y] >> x) & 1 ? 0xFFFFFFFFu : 0xFF000000u);
  }
  ball.Unlock(0);
  ball.SetHandle(4, 4);
  return ball;
}

// Composites like the real renderer and records every draw and present
// (when given a clock, also the time of each present).
class RecordingRenderer : public SoftwareRenderer {
 public:
  RecordingRenderer(int width, int height, Clock* clock = nullptr)
      : SoftwareRenderer(width, height), clock_(clock) {}
  struct ImageDraw {
    float x, y;
    DrawState state;
  };
  struct Oval {
    float x, y, w, h;
    DrawState state;
  };
  void DrawImage(const Image& image, int frame, float x, float y, const DrawState& state) override {
    draws.push_back(ImageDraw{x, y, state});
    SoftwareRenderer::DrawImage(image, frame, x, y, state);
  }
  void DrawOval(float x, float y, float w, float h, const DrawState& state) override {
    ovals.push_back(Oval{x, y, w, h, state});
    SoftwareRenderer::DrawOval(x, y, w, h, state);
  }
  void Present(bool vsync) override {
    ++presents;
    if (clock_ != nullptr) presentedAt.push_back(clock_->Millisecs());
    SoftwareRenderer::Present(vsync);
  }
  std::vector<ImageDraw> draws;
  std::vector<Oval> ovals;
  int presents = 0;
  std::vector<Millis> presentedAt;

 private:
  Clock* clock_;
};

// Forwards to whichever renderer is current, or drops everything while none
// is; counts the image draws either way.
class ForwardingRenderer : public Renderer {
 public:
  ForwardingRenderer(int width, int height, Renderer* target = nullptr)
      : width_(width), height_(height), target_(target) {}
  void Use(Renderer* target) { target_ = target; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Cls(Rgb colour) override {
    if (target_) target_->Cls(colour);
  }
  void DrawImage(const Image& image, int frame, float x, float y, const DrawState& state) override {
    ++imageDraws;
    if (target_) target_->DrawImage(image, frame, x, y, state);
  }
  void DrawOval(float x, float y, float w, float h, const DrawState& state) override {
    if (target_) target_->DrawOval(x, y, w, h, state);
  }
  void Present(bool vsync) override {
    if (target_) target_->Present(vsync);
  }
  std::vector<uint32_t> ReadBack() override { return target_ ? target_->ReadBack() : std::vector<uint32_t>{}; }
  uint64_t imageDraws = 0;

 private:
  int width_;
  int height_;
  Renderer* target_;
};

}  // namespace platform::testing
