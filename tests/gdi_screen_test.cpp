// The Windows backend's present path, on a memory DC: pixels exactly as the
// compositor made them, only the changed box touched; and where a picture
// of another size is placed.
#include <gtest/gtest.h>

#include <vector>

#include "gdi_screen.h"

using namespace platform;

namespace {

// A 32-bit top-down DIB section selected into a memory DC: what a window's
// client area would show, readable as 0x00RRGGBB pixels.
class MemoryScreen {
 public:
  MemoryScreen(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~MemoryScreen() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  uint32_t Pixel(int x, int y) const {
    GdiFlush();
    return bits_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

// A picture in the compositor's layout (bytes R, G, B, A), every pixel
// different, from `seed`.
std::vector<uint32_t> Picture(int width, int height, uint32_t seed) {
  std::vector<uint32_t> rgba(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const uint32_t value = static_cast<uint32_t>(i) * 2654435761u + seed;
    rgba[i] = (value & 0x00FFFFFF) | 0xFF000000u;
  }
  return rgba;
}

// The same pixel as GDI holds it: 0x00RRGGBB.
uint32_t AsGdi(uint32_t rgba) {
  const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

TEST(GdiScreen, OneToOnePresentsCopyOnlyTheChangedBoxExactly) {
  constexpr int kWidth = 64, kHeight = 48;
  MemoryScreen screen(kWidth, kHeight);
  const std::vector<uint32_t> first = Picture(kWidth, kHeight, 1);
  const std::vector<uint32_t> second = Picture(kWidth, kHeight, 99);
  const Rect whole{0, 0, kWidth, kHeight};
  std::vector<uint32_t> staging;
  GdiScreen::Put(screen.Dc(), first.data(), kWidth, kHeight, whole, whole, staging);
  const Rect box{5, 7, 40, 31};
  GdiScreen::Put(screen.Dc(), second.data(), kWidth, kHeight, box, whole, staging);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      const uint32_t expected = AsGdi((inside ? second : first)[static_cast<std::size_t>(y) * kWidth + x]);
      ASSERT_EQ(screen.Pixel(x, y), expected) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST(GdiScreen, AStretchedPictureFillsItsPlacementOnly) {
  // 2 x 2 pixels doubled into a 4 x 4 square in the middle of 8 x 4.
  MemoryScreen screen(8, 4);
  const std::vector<uint32_t> picture = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  std::vector<uint32_t> staging;
  GdiScreen::Put(screen.Dc(), picture.data(), 2, 2, {0, 0, 2, 2}, PicturePlacement(2, 2, 8, 4), staging);
  EXPECT_EQ(screen.Pixel(0, 0), 0u);  // the bars stay as they were
  EXPECT_EQ(screen.Pixel(7, 3), 0u);
  EXPECT_EQ(screen.Pixel(2, 0), 0xFF0000u);  // red
  EXPECT_EQ(screen.Pixel(3, 1), 0xFF0000u);
  EXPECT_EQ(screen.Pixel(4, 0), 0x00FF00u);  // green
  EXPECT_EQ(screen.Pixel(2, 2), 0x0000FFu);  // blue
  EXPECT_EQ(screen.Pixel(5, 3), 0xFFFFFFu);  // white
}

struct PlacementCase {
  int width, height, screenWidth, screenHeight;
  Rect expected;
};

TEST(GdiScreen, PicturesOfAnotherSizeAreScaledToFitAspectKeptCentred) {
  const PlacementCase cases[] = {
      {1024, 768, 1024, 768, {0, 0, 1024, 768}},     // the asked mode: 1:1
      {1024, 768, 1280, 1024, {0, 32, 1280, 992}},   // 5:4, bars above and below
      {1024, 768, 1920, 1080, {240, 0, 1680, 1080}}, // wide, bars left and right
      {1024, 768, 800, 600, {0, 0, 800, 600}},       // smaller, same aspect
      {800, 600, 1023, 767, {0, 0, 1022, 767}},      // truncated, never past the edge
  };
  for (const PlacementCase& c : cases) {
    EXPECT_EQ(PicturePlacement(c.width, c.height, c.screenWidth, c.screenHeight), c.expected)
        << c.width << "x" << c.height << " on " << c.screenWidth << "x" << c.screenHeight;
  }
}

}  // namespace
