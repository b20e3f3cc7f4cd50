// The CPU compositor, read back exactly.
#include "core/software_renderer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/graphics.h"

using namespace platform;
using platform::testing::BallImage;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

uint32_t Red(uint32_t argb) { return (argb >> 16) & 255; }
uint32_t Green(uint32_t argb) { return (argb >> 8) & 255; }
uint32_t Blue(uint32_t argb) { return argb & 255; }

Image SolidImage(int width, int height, uint32_t argb) {
  Image image(width, height);
  Pixmap& pixels = image.Lock(0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.WritePixel(x, y, argb);
  image.Unlock(0);
  return image;
}


class Canvas : public ::testing::Test {
 protected:
  Canvas() : renderer(64, 48), graphics(renderer, clock) {}
  uint32_t At(int x, int y) { return renderer.Back().Pixel(x, y); }
  ManualClock clock;
  SoftwareRenderer renderer;
  Graphics graphics;
};

}  // namespace

TEST_F(Canvas, StartsInTheDocumentedState) {
  const DrawState& state = graphics.State();
  EXPECT_EQ(state.colour.Argb(), 0xFFFFFFFFu);
  EXPECT_EQ(state.alpha, 255);
  EXPECT_EQ(state.blend, kMaskBlend);
  EXPECT_EQ(state.scaleX, 1.0f);
  EXPECT_EQ(state.scaleY, 1.0f);
  EXPECT_EQ(state.clsColour.Argb(), kBlack);
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(renderer.Front().Pixel(63, 47), kBlack);
}

TEST_F(Canvas, ColourComponentsAreClampedAndAlphaLeftAlone) {
  graphics.SetAlpha(0.5f);
  graphics.SetColor(260, -4, 128);
  EXPECT_EQ(graphics.State().colour.Argb(), 0xFFFF0080u);
  EXPECT_EQ(graphics.State().alpha, 127);
  graphics.SetClsColor(-7 / 3, 262 / 3, 999);
  graphics.Cls();
  EXPECT_EQ(At(10, 10), 0xFF0057FFu);
}

TEST_F(Canvas, AlphaBytesTruncate) {
  struct Case {
    float alpha;
    int byte;
  };
  for (const Case& c : {Case{0.1f, 25}, Case{1.0f, 255}, Case{0.0f, 0}, Case{2.0f, 255},
                        Case{-1.0f, 0}, Case{0.5f, 127}}) {
    graphics.SetAlpha(c.alpha);
    EXPECT_EQ(graphics.State().alpha, c.byte) << c.alpha;
  }
}

TEST_F(Canvas, AdditiveMarksSaturate) {
  const Image ball = BallImage();
  graphics.SetBlend(kLightBlend);
  graphics.SetColor(200, 0, 0);
  graphics.DrawImage(ball, 20, 20);
  EXPECT_EQ(At(19, 19), 0xFFC80000u) << "a texel in the disc's middle gives the tint";
  graphics.DrawImage(ball, 20, 20);
  EXPECT_EQ(At(19, 19), 0xFFFF0000u) << "200 + 200 saturates at 255";
  EXPECT_EQ(At(16, 16), kBlack) << "the black corner texels add nothing";
}

TEST_F(Canvas, TintMultipliesTheTexels) {
  graphics.SetBlend(kLightBlend);
  graphics.SetColor(255, 128, 0);
  graphics.DrawImage(SolidImage(4, 4, 0xFF808080u), 0, 0);
  // 128 x 255 / 255 and 128 x 128 / 255, rounded.
  EXPECT_EQ(At(1, 1), 0xFF804000u);
}

TEST_F(Canvas, MaskedDrawingSkipsTexelsBelowHalfAlpha) {
  Image image(2, 1, 1, 0);  // unfiltered, so each pixel shows one texel
  Pixmap& pixels = image.Lock(0);
  pixels.WritePixel(0, 0, 0x7F00FF00u);  // alpha 127: skipped
  pixels.WritePixel(1, 0, 0x8000FF00u);  // alpha 128: drawn, not blended
  image.Unlock(0);
  graphics.SetClsColor(50, 50, 50);
  graphics.Cls();
  graphics.SetScale(4, 4);
  graphics.DrawImage(image, 0, 0);
  EXPECT_EQ(At(1, 1), 0xFF323232u);
  EXPECT_EQ(At(5, 1), 0xFF00FF00u);
}

TEST_F(Canvas, ImagesAreDrawnAtTheirHandleAndScaledAboutThePoint) {
  Image image = SolidImage(4, 4, 0xFFFFFFFFu);
  image.SetHandle(1, 1);
  graphics.SetScale(2, 3);
  graphics.DrawImage(image, 10, 20);
  // (10 - 1 x 2, 20 - 1 x 3) to (10 + 3 x 2, 20 + 3 x 3): (8, 17)-(16, 29).
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 8 && x < 16 && y >= 17 && y < 29;
      ASSERT_EQ(At(x, y), inside ? 0xFFFFFFFFu : kBlack) << x << "," << y;
    }
  }
}

TEST_F(Canvas, CornersSnapToTheNearest256thWithTiesToEven) {
  // A corner half way between two 256ths of a pixel goes to the even one, as
  // the GL rasteriser snaps it. Rounding ties away from zero (the plain
  // conversion on arm64) would shift the first and the fourth case by a
  // column: the same frame would differ between machines.
  struct Case {
    float left;  // the 4 pixel wide image's left edge, in 256ths
    int firstColumn, endColumn;
  };
  const Image white = SolidImage(4, 4, 0xFFFFFFFFu);
  for (const Case& c : {Case{640.5f, 2, 6}, Case{639.5f, 2, 6}, Case{641.5f, 3, 7},
                        Case{896.5f, 3, 7}}) {
    graphics.Cls();
    graphics.DrawImage(white, c.left / 256.0f, 10.0f);
    for (int x = 0; x < 10; ++x) {
      const bool covered = x >= c.firstColumn && x < c.endColumn;
      EXPECT_EQ(At(x, 11), covered ? 0xFFFFFFFFu : kBlack)
          << "left edge at " << c.left << "/256, column " << x;
    }
  }
}

TEST_F(Canvas, ImageChangesShowAtTheNextDraw) {
  Image image = SolidImage(2, 2, 0xFF0000FFu);
  graphics.DrawImage(image, 0, 0);
  EXPECT_EQ(At(0, 0), 0xFF0000FFu);
  image.Lock(0).WritePixel(0, 0, 0xFF00FF00u);
  image.Lock(0).WritePixel(1, 0, 0xFF00FF00u);
  image.Lock(0).WritePixel(0, 1, 0xFF00FF00u);
  image.Lock(0).WritePixel(1, 1, 0xFF00FF00u);
  image.Unlock(0);
  graphics.DrawImage(image, 0, 0);
  EXPECT_EQ(At(0, 0), 0xFF00FF00u) << "the cached sampling was refreshed";
}

TEST_F(Canvas, DrawsOffTheEdgesAreClipped) {
  const Image ball = BallImage();
  graphics.SetBlend(kLightBlend);
  for (float x : {-3.0f, 0.0f, 63.0f, 66.0f, -1e9f, 1e9f}) {
    graphics.DrawImage(ball, x, 0);
    graphics.DrawImage(ball, x, 47);
    graphics.DrawOval(x - 25, -25, 50, 50);
  }
  EXPECT_EQ(At(0, 0), 0xFFFFFFFFu);
}

// The cached stamps and the plain path use one arithmetic: identical pixels.
TEST_F(Canvas, StampsMatchThePlainPathExactly) {
  const Image ball = BallImage();
  SoftwareRenderer plain(64, 48);
  DrawState state;
  state.blend = kLightBlend;
  const float positions[][2] = {{20, 20}, {20.25f, 19.6f}, {31.5f, 7.125f}, {0.7f, 40.3f}};
  const float scales[][2] = {{1, 1}, {0.95f, 0.95f}, {0.35f, 0.35f}, {2.5f, 1.5f}, {-1, 1}, {0.05f, 0.05f}};
  int draw = 0;
  for (const auto& position : positions) {
    for (const auto& scale : scales) {
      state.scaleX = scale[0];
      state.scaleY = scale[1];
      state.colour = Rgb{uint8_t(37 * draw), uint8_t(91 * draw), uint8_t(255 - 13 * draw)};
      renderer.DrawImage(ball, 0, position[0], position[1], state);
      plain.DrawImagePlain(ball, 0, position[0], position[1], state);
      ++draw;
    }
  }
  EXPECT_EQ(renderer.ReadBack(), plain.ReadBack());
}

// The compositor draws in the channel order its screen takes: every draw
// (tinted images in both blends, plain and stamped, scaled and mirrored,
// masked with alpha past and short of the cut, discs, clears) gives the
// same pictures in either order.
TEST(ChannelOrders, GiveTheSamePictures) {
  const Image ball = BallImage();
  const Image translucent = SolidImage(5, 3, 0x80C0FF40u);
  SoftwareRenderer rgba(64, 48, nullptr, ChannelOrder::kRgba), bgra(64, 48, nullptr, ChannelOrder::kBgra);
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    for (SoftwareRenderer* renderer : {&rgba, &bgra}) {
      DrawState state;
      if (frame % 3 == 0) renderer->Cls(Rgb{uint8_t(10 * frame), 60, uint8_t(200 - frame)});
      state.blend = frame % 2 == 0 ? kLightBlend : kMaskBlend;
      state.alpha = static_cast<uint8_t>(frame % 4 == 1 ? 100 : 255);
      state.colour = Rgb{uint8_t(37 * frame), uint8_t(91 * frame), uint8_t(255 - 13 * frame)};
      state.scaleX = frame % 5 == 4 ? -1.5f : 0.6f + 0.1f * static_cast<float>(frame);
      state.scaleY = 0.8f;
      renderer->DrawImage(ball, 0, 3.0f * static_cast<float>(frame), 20.25f, state);
      renderer->DrawImagePlain(ball, 0, 40.0f, 3.0f * static_cast<float>(frame), state);
      renderer->DrawImage(translucent, 0, 10.5f, 30.0f, state);
      state.scaleX = state.scaleY = 1;
      renderer->DrawOval(static_cast<float>(frame), 5, 30, 20, state);
      renderer->Present(false);
    }
    ASSERT_EQ(rgba.ReadBack(), bgra.ReadBack());
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) ASSERT_EQ(rgba.Front().Pixel(x, y), bgra.Front().Pixel(x, y)) << x << ", " << y;
    }
  }
}

TEST_F(Canvas, AFaintDiscIsBlendedOncePerPixel) {
  graphics.SetAlpha(0.1f);
  graphics.SetBlend(kLightBlend);
  graphics.SetColor(255, 0, 0);
  graphics.DrawOval(32 - 25, 24 - 25, 50, 50);  // reaches past the canvas's top and bottom
  int inside = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint32_t pixel = At(x, y);
      ASSERT_TRUE(pixel == kBlack || pixel == 0xFF190000u) << x << "," << y << ": " << std::hex << pixel;
      inside += pixel != kBlack;
      const double dx = x + 0.5 - 32, dy = y + 0.5 - 24;
      // Well inside the 48-corner polygon, and well outside the circle.
      if (dx * dx + dy * dy < 24.0 * 24.0) {
        ASSERT_EQ(pixel, 0xFF190000u) << x << "," << y;
      }
      if (dx * dx + dy * dy > 25.0 * 25.0) {
        ASSERT_EQ(pixel, kBlack) << x << "," << y;
      }
    }
  }
  EXPECT_GT(inside, 1500);
}

TEST_F(Canvas, TenFaintDiscsGive250AndTheEleventhSaturates) {
  graphics.SetAlpha(0.1f);
  graphics.SetBlend(kLightBlend);
  graphics.SetColor(255, 0, 0);
  for (int i = 0; i < 10; ++i) graphics.DrawOval(7, 0, 50, 50);
  EXPECT_EQ(Red(At(32, 25)), 250u);
  graphics.DrawOval(7, 0, 50, 50);
  EXPECT_EQ(Red(At(32, 25)), 255u);
  EXPECT_EQ(Green(At(32, 25)) + Blue(At(32, 25)), 0u);
}

TEST_F(Canvas, PresentingExchangesTheBuffers) {
  graphics.SetClsColor(10, 0, 0);
  graphics.Cls();
  graphics.Flip(0);  // frame 1 shown; the back buffer is the untouched one
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(renderer.Front().Pixel(0, 0), 0xFF0A0000u);
  graphics.SetClsColor(20, 0, 0);
  graphics.Cls();
  graphics.Flip(0);
  EXPECT_EQ(At(0, 0), 0xFF0A0000u) << "the back buffer holds the picture shown before";
}

namespace {

// Screens that keep only what each present says has changed, as screens
// updating partially do, and check that the result is the whole picture:
// one that holds the last picture (updated with sinceLast), and one that
// holds two in turn (each updated with sinceBeforeLast), as a compositor's
// two buffers do.
class PartialScreen : public Screen {
 public:
  void Present() override {}
  void Prepare(const FrameView& frame, const FrameDamage& damage, bool) override {
    const uint32_t* rgba = frame.pixels;
    const int width = frame.width, height = frame.height;
    const std::size_t size = static_cast<std::size_t>(width) * height;
    // The screens start black.
    if (lastShown.empty()) {
      lastShown.assign(size, InOrder(kBlack, frame.order));
      for (auto& picture : pairShown) picture.assign(size, InOrder(kBlack, frame.order));
    }
    const Rect whole{0, 0, width, height};
    for (const DamageRegion* region : {&damage.sinceLast, &damage.sinceBeforeLast}) {
      for (const Rect& area : region->Rects()) ASSERT_TRUE(whole.Contains(area));
    }
    std::vector<uint32_t>& older = pairShown[presents % 2];
    Copy(rgba, width, damage.sinceLast, lastShown);
    Copy(rgba, width, damage.sinceBeforeLast, older);
    matchesLast = std::equal(lastShown.begin(), lastShown.end(), rgba);
    matchesPair = std::equal(older.begin(), older.end(), rgba);
    changedArea = 0;
    for (const Rect& area : damage.sinceLast.Rects()) changedArea += area.Area();
    drawnArea = 0;
    for (const Rect& area : damage.sinceBeforeLast.Rects()) drawnArea += area.Area();
    ++presents;
  }
  std::vector<uint32_t> lastShown;
  std::vector<uint32_t> pairShown[2];
  bool matchesLast = false, matchesPair = false;
  int64_t changedArea = 0, drawnArea = 0;
  int presents = 0;

 private:
  static void Copy(const uint32_t* rgba, int width, const DamageRegion& region, std::vector<uint32_t>& to) {
    for (const Rect& area : region.Rects())
      for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) to[y * width + x] = rgba[y * width + x];
  }
};

}  // namespace

TEST(PartialPresents, TheRegionsCoverEveryChangedPixel) {
  PartialScreen screen;
  SoftwareRenderer renderer(64, 48, &screen);
  ManualClock clock;
  Graphics graphics(renderer, clock);
  const Image ball = BallImage();
  graphics.SetBlend(kLightBlend);
  for (int frame = 0; frame < 60; ++frame) {
    SCOPED_TRACE(frame);
    // The background changes now and then; marks move every frame; some
    // frames draw nothing and some do not clear.
    if (frame % 7 != 3) {
      graphics.SetClsColor(frame / 10 * 20, 0, 0);
      graphics.Cls();
    }
    for (int i = 0; i < frame % 4; ++i) {
      graphics.SetColor(255, frame * 4, i * 60);
      graphics.DrawImage(ball, float((frame * 11 + i * 17) % 70 - 3), float((frame * 7 + i * 5) % 52 - 2));
    }
    if (frame % 9 == 0) graphics.DrawOval(float(frame % 50), 10, 12, 12);
    graphics.Flip(0);
    ASSERT_TRUE(screen.matchesLast);
    ASSERT_TRUE(screen.matchesPair);
  }
}

TEST(PartialPresents, ClearingToTheSameColourChangesOnlyWhatWasDrawn) {
  PartialScreen screen;
  SoftwareRenderer renderer(64, 48, &screen);
  ManualClock clock;
  Graphics graphics(renderer, clock);
  const Image ball = BallImage();
  for (int frame = 0; frame < 4; ++frame) {
    graphics.Cls();
    graphics.DrawImage(ball, 20, 20);  // 8 x 8 pixels
    graphics.Flip(0);
  }
  EXPECT_EQ(screen.changedArea, 64);
  graphics.Cls();
  graphics.Flip(0);
  EXPECT_EQ(screen.changedArea, 64) << "only the ball goes";
  graphics.Cls();
  graphics.Flip(0);
  EXPECT_EQ(screen.changedArea, 0);
  EXPECT_TRUE(screen.matchesLast);
  EXPECT_TRUE(screen.matchesPair);
}

// Discs painted far apart without clearing, as worms paints: each present
// draws a few small discs, and a screen holding two pictures in turn is
// sent little more than them, however far apart they are.
TEST(PartialPresents, ScatteredDrawsStaySmallRegions) {
  PartialScreen screen;
  SoftwareRenderer renderer(1024, 768, &screen);
  ManualClock clock;
  Graphics graphics(renderer, clock);
  graphics.SetBlend(kLightBlend);
  graphics.SetAlpha(0.1f);
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    for (int worm = 0; worm < 6; ++worm) {
      graphics.SetColor(255, worm * 40, frame * 6);
      graphics.DrawOval(float(80 + worm * 160 + frame), float(100 + worm * 100 + frame % 7), 50, 50);
    }
    graphics.Flip(0);
    ASSERT_TRUE(screen.matchesLast);
    ASSERT_TRUE(screen.matchesPair);
    // Six 50 x 50 boxes at most.
    ASSERT_LE(screen.drawnArea, 6 * 50 * 50);
  }
  EXPECT_LT(screen.changedArea, 1024 * 768 / 4) << "not the box around the discs";
}

TEST(LostDisplay, NothingIsDrawnOrPresentedAndThePaintingsAreKept) {
  class CountingScreen : public Screen {
   public:
    void Present() override {}
    void Prepare(const FrameView&, const FrameDamage& damage, bool) override {
      ++shown;
      last = damage;
    }
    int shown = 0;
    FrameDamage last;
  } screen;
  SoftwareRenderer renderer(64, 48, &screen);
  ManualClock clock;
  Graphics graphics(renderer, clock);
  graphics.SetBlend(kLightBlend);
  graphics.SetColor(0, 255, 0);
  graphics.DrawOval(0, 0, 20, 20);
  graphics.Flip(0);
  const uint32_t painted = renderer.Front().Pixel(10, 10);
  EXPECT_EQ(painted, 0xFF00FF00u);

  renderer.DisplayLost(true);  // a task switch took the display away
  graphics.DrawOval(30, 20, 20, 20);
  graphics.Cls();
  graphics.Flip(0);
  EXPECT_EQ(screen.shown, 1);
  EXPECT_EQ(renderer.Back().Pixel(40, 30), 0xFF000000u);

  renderer.DisplayLost(false);
  graphics.Flip(0);
  EXPECT_EQ(screen.shown, 2);
  EXPECT_EQ(renderer.Back().Pixel(10, 10), painted) << "the painting came back";
  // What the display held is not ours any more: both paintings are sent
  // whole, once each.
  const DamageRegion whole(Rect{0, 0, 64, 48});
  EXPECT_EQ(screen.last.sinceLast, whole);
  EXPECT_EQ(screen.last.sinceBeforeLast, whole);
  graphics.Flip(0);
  EXPECT_EQ(screen.last.sinceLast, whole);
  EXPECT_EQ(screen.last.sinceBeforeLast, whole);
  graphics.Flip(0);
  EXPECT_TRUE(screen.last.sinceBeforeLast.Empty()) << "nothing drawn since";
}
