// Drawing through real OpenGL (Mesa's llvmpipe on SDL's offscreen driver):
// the software compositor against the GL quad reference path, and what the
// window really shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/graphics.h"
#include "core/software_renderer.h"
#include "support/gl_quad_renderer.h"
#include "support/offscreen_gl.h"
#include "support/test_support.h"

using namespace platform;
using platform::testing::BallImage;

namespace {

// Renders the same drawing calls through an OpenGL quad renderer and the software renderer, reads
// both frames back and compares them channel by channel. Marks and images may differ by one level,
// while ovals must agree exactly. The last two tests instead give the window's screen to the
// software renderer, so Flip has to come before ReadShown for the window to hold the new frame.
// Each test gets its own offscreen window from SetUp.
class OffscreenGl : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, which is why the tests use window_
  // without checking it.
  void SetUp() override {
    offscreen_ = std::make_unique<platform::testing::OffscreenGl>();
    window_ = offscreen_->backend.get();
    ASSERT_NE(window_, nullptr) << offscreen_->error.Message();
  }
  // Owns the window; window_ only borrows it and is valid as long as this is.
  std::unique_ptr<platform::testing::OffscreenGl> offscreen_;
  platform::testing::OffscreenGlBackend* window_ = nullptr;
};


// The largest channel difference, the number of pixels that differ, and the first pixel showing
// that largest difference. Equal frames leave x and y at -1.
struct ChannelDiff {
  int worst = 0;
  int differing = 0;
  int x = -1, y = -1;
};

// Both frames are packed row by row, and b must hold at least as many pixels as a. Only the low
// three bytes are compared, so a difference in the top byte goes unreported. At width 800, index
// 1605 is reported as 5,2.
ChannelDiff Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
  ChannelDiff diff;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      // Converting to int before subtracting makes 10 against 12 a difference of 2 instead of a
      // wrapped unsigned value.
      worst = std::max(worst, std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)));
    }
    if (worst > 0) ++diff.differing;
    if (worst > diff.worst) {
      diff.worst = worst;
      diff.x = int(i % width);
      diff.y = int(i / width);
    }
  }
  return diff;
}

// Draws the same marks through both renderers: every size a mark takes in
// its life, many tints, spread over the screen and overlapping.
template <class Draw>
void DrawMarks(Draw&& draw) {
  // The scale shrinks from 1 in steps of 0.05 and starts again once it is no longer positive, so a
  // zero or negative scale is not drawn.
  float al = 1.0f;
  for (int i = 0; i < 3000; ++i) {
    // x covers -10 to 809 and y -10 to 609, which puts some marks across or beyond the edges of
    // the 800 by 600 frame. Red runs from -20 to 279, so callers must clamp it before making a
    // colour.
    const int x = (i * 37) % 820 - 10;
    const int y = (i * 53) % 620 - 10;
    draw(x, y, al, (i * 7) % 300 - 20, (i * 13) % 260, (i * 29) % 256);
    al -= 0.05f;
    if (!(al > 0)) al = 1.0f;
  }
}

}  // namespace

TEST_F(OffscreenGl, MarksMatchTheQuadPathWithinOnePerChannel) {
  Image ball = BallImage();
  GlQuadRenderer gl(window_->Surface(), 800, 600);
  SoftwareRenderer cpu(800, 600);
  for (Renderer* renderer : {static_cast<Renderer*>(&gl), static_cast<Renderer*>(&cpu)}) {
    // A new state per renderer keeps the last colour and scale of the first pass out of the
    // second.
    DrawState state;
    state.blend = kLightBlend;
    renderer->Cls(Rgb{10, 20, 30});
    DrawMarks([&](int x, int y, float al, int r, int g, int b) {
      state.colour = Rgb{ClampComponent(r), ClampComponent(g), ClampComponent(b)};
      state.scaleX = state.scaleY = al;
      renderer->DrawImage(ball, 0, float(x), float(y), state);
    });
  }
  const ChannelDiff diff = Compare(gl.ReadBack(), cpu.ReadBack(), 800);
  EXPECT_LE(diff.worst, 1) << "at " << diff.x << "," << diff.y << "; " << diff.differing
                           << " pixels differ";
}

// Draws that are not marks: other images, sizes, sub-pixel positions,
// mirrored, masked, faint; each compared alone against the reference.
TEST_F(OffscreenGl, GeneralDrawsMatchTheQuadPath) {
  Image gradient(5, 3);
  // Pixels are written between Lock and Unlock as alpha, red, green, blue from the top byte down.
  // The pixel at 2,1 gets alpha 130, red 100, green 120 and blue 175.
  Pixmap& pixels = gradient.Lock(0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      pixels.WritePixel(x, y, (uint32_t(60 * x + 10 * y) << 24) | (uint32_t(50 * x) << 16) |
                                  (uint32_t(120 * y) << 8) | uint32_t(255 - 40 * x));
  gradient.Unlock(0);
  // Half of 5 by 3, the middle of the image.
  gradient.SetHandle(2.5f, 1.5f);
  Image nearest(4, 4, 1, 0);
  Pixmap& blocks = nearest.Lock(0);
  // In this checkerboard side-by-side texels differ strongly, so any blending between them would
  // show up in the comparison.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) blocks.WritePixel(x, y, (x + y) % 2 ? 0xFFFF8000u : 0xFF0040FFu);
  nearest.Unlock(0);
  const Image ball = BallImage();

  struct Case {
    const char* name;
    const Image* image;
    float x, y, scaleX, scaleY;
    BlendMode blend;
    float alpha;
    Rgb tint;
  };
  // At scale 8 the gradient is 40 by 24 pixels, so the last case crosses the right and bottom
  // edges and tests clipping.
  const Case cases[] = {
      {"ball at a sub-pixel spot", &ball, 100.3f, 200.7f, 1, 1, kLightBlend, 1, {255, 255, 255}},
      {"ball enlarged", &ball, 400, 300, 9.5f, 9.5f, kLightBlend, 1, {90, 200, 255}},
      {"ball stretched and mirrored", &ball, 400, 300, -6, 3.25f, kLightBlend, 1, {255, 0, 128}},
      {"ball masked", &ball, 50, 50, 5, 5, kMaskBlend, 1, {255, 255, 255}},
      {"ball faint", &ball, 50, 50, 2, 2, kLightBlend, 0.3f, {255, 255, 255}},
      {"gradient with alpha", &gradient, 321.1f, 123.9f, 13, 17, kLightBlend, 1, {255, 255, 255}},
      {"gradient masked", &gradient, 321.1f, 123.9f, 13, 17, kMaskBlend, 1, {200, 100, 255}},
      // (at a scale that puts no pixel centre exactly on a texel boundary,
      // where GPUs may pick either texel)
      {"unfiltered blocks", &nearest, 600, 400, 12.3f, 12.3f, kMaskBlend, 1, {255, 255, 255}},
      {"over the edge", &gradient, 795, 598, 8, 8, kLightBlend, 1, {255, 255, 255}},
  };
  GlQuadRenderer gl(window_->Surface(), 800, 600);
  SoftwareRenderer cpu(800, 600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawState state;
    state.blend = c.blend;
    // Both renderers receive the same alpha byte, so converting the float cannot cause a
    // difference between them.
    state.alpha = AlphaByte(c.alpha);
    state.colour = c.tint;
    state.scaleX = c.scaleX;
    state.scaleY = c.scaleY;
    for (Renderer* renderer : {static_cast<Renderer*>(&gl), static_cast<Renderer*>(&cpu)}) {
      // The renderers are shared by all cases, and this clear removes the previous case's pixels.
      renderer->Cls(Rgb{40, 40, 40});
      renderer->DrawImage(*c.image, 0, c.x, c.y, state);
    }
    const ChannelDiff diff = Compare(gl.ReadBack(), cpu.ReadBack(), 800);
    EXPECT_LE(diff.worst, 1) << "at " << diff.x << "," << diff.y << "; " << diff.differing
                             << " pixels differ";
  }
}

// Light blending adds with saturation (overlaps and a bright background
// reach 255); masked drawing replaces pixels, or leaves them when the alpha
// is below the mask's cut.
TEST_F(OffscreenGl, OvalsMatchTheQuadPathExactly) {
  // The masked alphas 0.51 and 0.49 lie just either side of one half, so one case draws and the
  // other must leave the background.
  const struct {
    BlendMode blend;
    float alpha;
    Rgb background;
  } cases[] = {
      {kLightBlend, 0.1f, Rgb{0, 0, 0}},
      {kLightBlend, 1.0f, Rgb{90, 200, 30}},
      {kLightBlend, 0.6f, Rgb{250, 5, 128}},
      {kMaskBlend, 1.0f, Rgb{40, 40, 40}},
      {kMaskBlend, 0.51f, Rgb{40, 40, 40}},
      {kMaskBlend, 0.49f, Rgb{40, 40, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "blend " << static_cast<int>(c.blend) << ", alpha " << c.alpha);
    GlQuadRenderer gl(window_->Surface(), 800, 600);
    SoftwareRenderer cpu(800, 600);
    DrawState state;
    state.blend = c.blend;
    state.alpha = AlphaByte(c.alpha);
    for (Renderer* renderer : {static_cast<Renderer*>(&gl), static_cast<Renderer*>(&cpu)}) {
      renderer->Cls(c.background);
      for (int i = 0; i < 60; ++i) {
        // The blue value wraps in its byte: i = 16 gives 272, stored as 16. Red and green stay in
        // range, ending at 236 and 19.
        state.colour = Rgb{uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i * 17)};
        // Starting at -20 clips the first ovals at the top left, and the growing fractions vary
        // the sub-pixel position. Steps of 13 and 29 make neighbouring 50-pixel ovals overlap.
        renderer->DrawOval(float(i * 13 % 760) - 20 + i * 0.37f, float(i * 29 % 560) - 20 + i * 0.11f,
                           50, 50, state);
      }
      state.colour = Rgb{255, 255, 255};
      renderer->DrawOval(100.5f, 100.25f, 300, 120, state);
      renderer->DrawOval(500, 300, 7, 9, state);
      renderer->DrawOval(797, 597, 6, 5, state);  // a run of one or two pixels at the corner
    }
    const ChannelDiff diff = Compare(gl.ReadBack(), cpu.ReadBack(), 800);
    EXPECT_EQ(diff.worst, 0) << "at " << diff.x << "," << diff.y << "; " << diff.differing
                             << " pixels differ";
  }
}

// Presents update only what changed; the window must still show each
// frame whole, exactly as composited.
TEST_F(OffscreenGl, TheWindowShowsEachPresentedFrameExactly) {
  SoftwareRenderer cpu(800, 600, &window_->FrameScreen());
  ManualClock clock;
  Graphics graphics(cpu, clock);
  const Image ball = BallImage();
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    // Integer division holds the background red at 12, 42 and 72 for four frames each. Frames 4
    // and 8 therefore change the whole background, while the frames between change only where
    // balls were or are.
    graphics.SetClsColor(12 + frame / 4 * 30, 34, 56);
    graphics.Cls();
    graphics.SetBlend(kLightBlend);
    for (int i = 0; i < 200; ++i) {
      graphics.SetColor(i % 256, (i * 3) % 256, 255 - i % 256);
      graphics.SetScale(1.0f - (i % 20) * 0.05f, 1.0f - (i % 20) * 0.05f);
      graphics.DrawImage(ball, float(300 + (i * 7 + frame * 13) % 200), float((i * 11 + frame) % 600));
    }
    // Read before Flip, so the expected pixels do not depend on what presenting does to the
    // renderer's buffers.
    const std::vector<uint32_t> drawn = cpu.ReadBack();
    graphics.Flip(0);
    ASSERT_EQ(window_->ReadShown(), drawn);
  }
}

TEST_F(OffscreenGl, FaintDiscsReachTheScreenExactly) {
  SoftwareRenderer cpu(800, 600, &window_->FrameScreen());
  ManualClock clock;
  Graphics graphics(cpu, clock);
  graphics.SetAlpha(0.1f);
  graphics.SetBlend(kLightBlend);
  graphics.SetColor(255, 0, 0);
  // Reads the whole window anew on each call, so it reports the latest flip.
  auto redAt = [&](int x, int y) { return (window_->ReadShown()[y * 800 + x] >> 16) & 255; };
  graphics.DrawOval(100, 100, 50, 50);
  graphics.Flip(0);
  // Inside the disc 25 everywhere (never 50: each pixel is blended once),
  // outside it nothing.
  const std::vector<uint32_t> screen = window_->ReadShown();
  int inside = 0;
  // The scanned square leaves ten pixels around the disc, where stray pixels would be caught.
  for (int y = 90; y < 160; ++y) {
    for (int x = 90; x < 160; ++x) {
      const uint32_t red = (screen[y * 800 + x] >> 16) & 255;
      ASSERT_TRUE(red == 0 || red == 25) << x << "," << y << ": " << red;
      inside += red == 25;
    }
  }
  EXPECT_NEAR(inside, 1963, 40);  // about pi x 25 x 25
  // The expected values show two buffers taking turns and keeping their pixels. Each receives ten
  // layers, 10 x 25 = 250; a single buffer would hold twenty by now and be saturated at 255.
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < 10; ++i) graphics.DrawOval(300, 300, 50, 50);
    graphics.Flip(0);
  }
  EXPECT_EQ(redAt(325, 325), 250u);
  // One more disc for each of the two buffers: 250 + 25 = 275, which saturates at 255. Had a flip
  // cleared the buffer, only 25 would be left.
  graphics.DrawOval(300, 300, 50, 50);
  graphics.Flip(0);
  graphics.DrawOval(300, 300, 50, 50);
  graphics.Flip(0);
  EXPECT_EQ(redAt(325, 325), 255u);
}
