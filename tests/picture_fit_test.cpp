#include "core/picture_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A screen of 32-bit pixels (XRGB8888 unless said), kUntouched at first.
struct TestScreen {
  int width, height;
  std::vector<uint32_t> pixels;
  PixelFormat format = PixelFormat::Xrgb8888();
  TestScreen(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kUntouched) {}
  uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  ScreenView View() { return {reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4, format}; }
};

// A picture of frame pixels in the order R, G, B, A.
FrameView Frame(const std::vector<uint32_t>& pixels, int width, int height,
                ChannelOrder order = ChannelOrder::kRgba) {
  return {pixels.data(), width, height, width, order};
}

// A frame pixel (R, G, B, A) as XRGB8888 holds it.
uint32_t AsXrgb(uint32_t rgba) { return ToArgb(rgba, ChannelOrder::kRgba); }

TEST(CopyScaled, SameSizeCopiesTheAreaAsScreenPixels) {
  const std::vector<uint32_t> picture = Picture(16, 12, 1);
  TestScreen screen(16, 12);
  const Rect area{3, 2, 9, 7};
  EXPECT_EQ(CopyScaled(Frame(picture, 16, 12), area, screen.View(), Rect{0, 0, 16, 12}), area);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint32_t expected = area.Contains(x, y) ? AsXrgb(picture[y * 16 + x]) : kUntouched;
      ASSERT_EQ(screen.At(x, y), expected) << x << "," << y;
    }
  }
}

TEST(CopyScaled, AWholeScaleMakesSharpBlocks) {
  const std::vector<uint32_t> picture = Picture(8, 6, 2);
  TestScreen screen(20, 16);  // the picture twice as large at (2, 2)
  const Rect placement{2, 2, 18, 14};
  EXPECT_EQ(CopyScaled(Frame(picture, 8, 6), Rect{1, 1, 3, 2}, screen.View(), placement),
            (Rect{4, 4, 8, 6}));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 4 && y < 6;
      const uint32_t expected = inside ? AsXrgb(picture[((y - 2) / 2) * 8 + (x - 2) / 2]) : kUntouched;
      ASSERT_EQ(screen.At(x, y), expected) << x << "," << y;
    }
  }
}

TEST(CopyScaled, FilteredScalesKeepAUniformPictureExact) {
  const std::vector<uint32_t> picture(40 * 30, 0xFF4080C0u);
  TestScreen screen(50, 40);
  const Rect placement = FitPicture(40, 30, 50, 40);  // 1.25 times, bars above and below
  CopyScaled(Frame(picture, 40, 30), Rect{0, 0, 40, 30}, screen.View(), placement);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 50; ++x) {
      ASSERT_EQ(screen.At(x, y), placement.Contains(x, y) ? AsXrgb(0xFF4080C0u) : kUntouched);
    }
  }
}

// Each filtered screen pixel, worked out one channel at a time: its centre
// mapped into the picture in 1/256 pixel steps, the two rows' neighbours
// blended across, then the two results down, each sum rounded.
uint32_t FilteredPixel(const std::vector<uint32_t>& picture, int width, int height, const Rect& placement, int x,
                       int y) {
  const auto tap = [](int offset, int size, int shown, int& first, int& second) {
    const int64_t at = (2 * int64_t{offset} + 1) * size * 128 / shown - 128;
    const int64_t whole = at >= 0 ? at / 256 : (at - 255) / 256;
    first = static_cast<int>(std::clamp<int64_t>(whole, 0, size - 1));
    second = static_cast<int>(std::clamp<int64_t>(whole + 1, 0, size - 1));
    return static_cast<unsigned>(at - whole * 256);
  };
  int left, right, top, bottom;
  const unsigned across = tap(x - placement.left, width, placement.right - placement.left, left, right);
  const unsigned down = tap(y - placement.top, height, placement.bottom - placement.top, top, bottom);
  const auto mix = [](unsigned a, unsigned b, unsigned weight) { return (a * (256 - weight) + b * weight + 128) >> 8; };
  uint32_t pixel = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto channel = [&](int px, int py) { return (picture[py * width + px] >> shift) & 0xFFu; };
    const unsigned above = mix(channel(left, top), channel(right, top), across);
    const unsigned below = mix(channel(left, bottom), channel(right, bottom), across);
    pixel |= mix(above, below, down) << shift;
  }
  return pixel;
}

// Every filtered pixel, in rows whose lengths leave every remainder of four
// (the copy works four pixels at a time), against the sums worked out alone.
TEST(CopyScaled, FilteredPixelsAreTheBlendOfTheirFourNeighbours) {
  const int width = 40, height = 30;
  const std::vector<uint32_t> picture = Picture(width, height, 6);
  for (int shownWidth : {53, 54, 55, 56, 31}) {
    SCOPED_TRACE(testing::Message() << "shown " << shownWidth << " wide");
    const Rect placement{2, 1, 2 + shownWidth, 1 + shownWidth * 3 / 4};
    TestScreen screen(60, 45);
    screen.format = PixelFormat::Rgba8888();
    CopyScaled(Frame(picture, width, height), Rect{0, 0, width, height}, screen.View(), placement);
    for (int y = placement.top; y < placement.bottom; ++y) {
      for (int x = placement.left; x < placement.right; ++x) {
        ASSERT_EQ(screen.At(x, y), FilteredPixel(picture, width, height, placement, x, y)) << x << ", " << y;
      }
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
    TestScreen partial(c.screenWidth, c.screenHeight), full(c.screenWidth, c.screenHeight);
    CopyScaled(Frame(picture, c.width, c.height), whole, partial.View(), placement);
    const std::vector<uint32_t> changed = Picture(c.width, c.height, 4);
    for (int y = c.changed.top; y < c.changed.bottom; ++y)
      for (int x = c.changed.left; x < c.changed.right; ++x) picture[y * c.width + x] = changed[y * c.width + x];
    const Rect written = CopyScaled(Frame(picture, c.width, c.height), c.changed, partial.View(), placement);
    EXPECT_TRUE(placement.Contains(written));
    CopyScaled(Frame(picture, c.width, c.height), whole, full.View(), placement);
    ASSERT_EQ(partial.pixels, full.pixels);
    EXPECT_LT(written.Area(), placement.Area() / 4) << "a small change writes a small part";
  }
}

// Every screen format gets the same colours on every path (1:1, blocks,
// filtered), from frames of either order: what a 32-bit XRGB8888 screen
// gets from the same frame, each pixel encoded in the other format.
TEST(CopyScaled, EveryFormatGetsTheSameColours) {
  const int width = 40, height = 30;
  const std::vector<uint32_t> rgba = Picture(width, height, 5);
  std::vector<uint32_t> bgra(rgba.size());
  std::transform(rgba.begin(), rgba.end(), bgra.begin(), [](uint32_t p) { return SwapRedBlue(p); });
  const PixelFormat formats[] = {PixelFormat::Rgba8888(), PixelFormat::Rgb565(), PixelFormat::Xrgb2101010(),
                                 PixelFormat{4, 0xFF00u, 0xFF0000u, 0xFF000000u, 0, true},  // 24-bit, big-endian
                                 PixelFormat{2, 0x7C00u, 0x03E0u, 0x001Fu, 0, true}};       // 15-bit, big-endian
  const Rect placements[] = {{0, 0, 40, 30}, {10, 5, 90, 65}, {3, 0, 45, 29}};  // 1:1, twice, filtered
  for (const Rect& placement : placements) {
    SCOPED_TRACE(testing::Message() << "shown " << placement.right - placement.left << " wide");
    TestScreen reference(100, 70);
    const Rect area{5, 7, 33, 21};
    const Rect written = CopyScaled(Frame(rgba, width, height), area, reference.View(), placement);
    for (const PixelFormat& format : formats) {
      for (const ChannelOrder order : {ChannelOrder::kRgba, ChannelOrder::kBgra}) {
        SCOPED_TRACE(testing::Message() << format.bytesPerPixel << " bytes, red " << std::hex << format.redMask
                                        << (order == ChannelOrder::kRgba ? ", frame RGBA" : ", frame BGRA"));
        TestScreen screen(100, 70);
        screen.format = format;
        const std::vector<uint32_t>& frame = order == ChannelOrder::kRgba ? rgba : bgra;
        EXPECT_EQ(CopyScaled(Frame(frame, width, height, order), area, screen.View(), placement), written);
        for (int y = written.top; y < written.bottom; ++y) {
          for (int x = written.left; x < written.right; ++x) {
            const uint32_t used = format.redMask | format.greenMask | format.blueMask | format.setBits;
            const uint32_t expected = format.Encode(reference.At(x, y));
            ASSERT_EQ(format.Load(screen.View().At(x, y)) & used, expected) << x << ", " << y;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform
