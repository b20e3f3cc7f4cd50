#include "picture_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

struct FitCase {
  int width, height, screenWidth, screenHeight;
  Rect expected;
};

TEST(FitPicture, ScaledToFitAspectKeptCentred) {
  const FitCase cases[] = {
      {1024, 768, 1024, 768, {0, 0, 1024, 768}},     // the asked mode: 1:1
      {1024, 768, 1280, 1024, {0, 32, 1280, 992}},   // 5:4, bars above and below
      {1024, 768, 1920, 1080, {240, 0, 1680, 1080}}, // wide, bars left and right
      {1024, 768, 800, 600, {0, 0, 800, 600}},       // smaller, same aspect
      {800, 600, 1023, 767, {0, 0, 1022, 767}},      // truncated, never past the edge
      {800, 600, 1600, 1200, {0, 0, 1600, 1200}},    // twice the size
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(FitPicture(c.width, c.height, c.screenWidth, c.screenHeight), c.expected)
        << c.width << "x" << c.height << " on " << c.screenWidth << "x" << c.screenHeight;
  }
}

// A picture of distinct pixels.
std::vector<uint32_t> Picture(int width, int height, uint32_t seed) {
  std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (uint32_t& pixel : pixels) {
    seed = seed * 1664525u + 1013904223u;
    pixel = 0xFF000000u | (seed >> 8);
  }
  return pixels;
}

constexpr uint32_t kUntouched = 0x12345678u;

struct Screen {
  int width, height;
  std::vector<uint32_t> pixels;
  Screen(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kUntouched) {}
  uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

TEST(CopyScaled, SameSizeCopiesTheAreaAsScreenPixels) {
  const std::vector<uint32_t> picture = Picture(16, 12, 1);
  Screen screen(16, 12);
  const Rect area{3, 2, 9, 7};
  EXPECT_EQ(CopyScaled(picture.data(), 16, 12, area, screen.pixels.data(), 16, Rect{0, 0, 16, 12}), area);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t expected = area.Contains(x, y) ? ScreenPixel(picture[y * 16 + x]) : kUntouched;
      ASSERT_EQ(screen.At(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(ScreenPixel(0xFF332211u), 0xFF112233u) << "bytes R, G, B, A become B, G, R, A";
}

TEST(CopyScaled, AWholeScaleMakesSharpBlocks) {
  const std::vector<uint32_t> picture = Picture(8, 6, 2);
  Screen screen(20, 16);  // the picture twice as large at (2, 2)
  const Rect placement{2, 2, 18, 14};
  EXPECT_EQ(CopyScaled(picture.data(), 8, 6, Rect{1, 1, 3, 2}, screen.pixels.data(), 20, placement),
            (Rect{4, 4, 8, 6}));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 4 && y < 6;
      const uint32_t expected = inside ? ScreenPixel(picture[((y - 2) / 2) * 8 + (x - 2) / 2]) : kUntouched;
      ASSERT_EQ(screen.At(x, y), expected) << x << "," << y;
    }
  }
}

TEST(CopyScaled, FilteredScalesKeepAUniformPictureExact) {
  const std::vector<uint32_t> picture(40 * 30, 0xFF4080C0u);
  Screen screen(50, 40);
  const Rect placement = FitPicture(40, 30, 50, 40);  // 1.25 times, bars above and below
  CopyScaled(picture.data(), 40, 30, Rect{0, 0, 40, 30}, screen.pixels.data(), 50, placement);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 50; ++x) {
      ASSERT_EQ(screen.At(x, y), placement.Contains(x, y) ? ScreenPixel(0xFF4080C0u) : kUntouched);
    }
  }
}

// After a change inside `area`, copying just that area gives the screen a
// whole copy would: every screen pixel the change reaches is written.
TEST(CopyScaled, APartialCopyMatchesAWholeOne) {
  struct Case {
    int width, height, screenWidth, screenHeight;
    Rect changed;
  };
  const Case cases[] = {
      {1024, 768, 1280, 1024, {500, 300, 550, 350}},  // worms on a 5:4 screen
      {1024, 768, 1280, 1024, {0, 0, 3, 768}},        // along the left edge
      {1024, 768, 1920, 1080, {1020, 765, 1024, 768}},// the last corner, wide screen
      {40, 30, 37, 29, {10, 10, 11, 11}},             // smaller than the picture: one pixel
      {40, 30, 100, 75, {39, 0, 40, 1}},              // 2.5 times
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.screenWidth << "x"
                                    << c.screenHeight);
    const Rect placement = FitPicture(c.width, c.height, c.screenWidth, c.screenHeight);
    const Rect whole{0, 0, c.width, c.height};
    std::vector<uint32_t> picture = Picture(c.width, c.height, 3);
    Screen partial(c.screenWidth, c.screenHeight), full(c.screenWidth, c.screenHeight);
    CopyScaled(picture.data(), c.width, c.height, whole, partial.pixels.data(), c.screenWidth, placement);
    const std::vector<uint32_t> changed = Picture(c.width, c.height, 4);
    for (int y = c.changed.top; y < c.changed.bottom; ++y)
      for (int x = c.changed.left; x < c.changed.right; ++x) picture[y * c.width + x] = changed[y * c.width + x];
    const Rect written = CopyScaled(picture.data(), c.width, c.height, c.changed, partial.pixels.data(),
                                    c.screenWidth, placement);
    EXPECT_TRUE(placement.Contains(written));
    CopyScaled(picture.data(), c.width, c.height, whole, full.pixels.data(), c.screenWidth, placement);
    ASSERT_EQ(partial.pixels, full.pixels);
    EXPECT_LT(written.Area(), placement.Area() / 4) << "a small change writes a small part";
  }
}

}  // namespace
}  // namespace platform
