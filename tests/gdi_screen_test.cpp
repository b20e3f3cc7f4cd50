// The Windows backend's present path, on a memory DC: every changed
// rectangle reaches the screen exactly as the core scaled it, and nothing
// else is touched; a whole present paints the bands around a picture of
// another size black.
#include <gtest/gtest.h>

#include <vector>

#include "windows/gdi_screen.h"
#include "core/picture_fit.h"

using namespace platform;

namespace {

// What the screen held before a present: a colour no picture here has.
constexpr uint32_t kUntouched = 0x123456;

// A 32-bit top-down DIB section selected into a memory DC: what a window's
// client area would show, readable as 0x00RRGGBB pixels; kUntouched at
// first.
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
    std::fill_n(bits_, static_cast<std::size_t>(width) * height, kUntouched);
  }
  ~MemoryScreen() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  // What GDI has drawn so far, once it has finished: read pixels with Pixel.
  void Flush() const { GdiFlush(); }
  uint32_t Pixel(int x, int y) const { return bits_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF; }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

// A picture in the compositor's layout (bytes R, G, B, A), neighbouring
// pixels different, from `seed`.
std::vector<uint32_t> Picture(int width, int height, uint32_t seed) {
  std::vector<uint32_t> rgba(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const uint32_t value = static_cast<uint32_t>(i) * 2654435761u + seed;
    rgba[i] = (value & 0x00FFFFFF) | 0xFF000000u;
  }
  return rgba;
}

// The same pixel as GDI holds it: 0x00RRGGBB.
uint32_t AsGdi(uint32_t rgba) { return ScreenPixel(rgba) & 0xFFFFFF; }

struct ChangeCase {
  const char* what;
  int width, height, screenWidth, screenHeight;
  std::vector<Rect> changed;
};

// One picture is in the mirror (the screen shows something else: kUntouched);
// a second is presented with its changed rectangles only. The screen must
// hold the second picture, scaled, exactly where the rectangles reach, and
// be untouched everywhere else.
TEST(GdiScreen, EveryChangedRectangleAndNothingElseReachesTheScreen) {
  const ChangeCase cases[] = {
      {"one rectangle, 1:1", 64, 48, 64, 48, {{5, 7, 40, 31}}},
      {"several apart, 1:1", 64, 48, 64, 48, {{0, 0, 3, 2}, {20, 10, 30, 12}, {61, 45, 64, 48}}},
      {"several overlapping or touching, 1:1", 64, 48, 64, 48,
       {{10, 10, 20, 20}, {15, 15, 25, 25}, {25, 10, 30, 20}, {0, 40, 64, 41}}},
      {"several at twice the size (192 DPI)", 32, 24, 64, 48, {{1, 1, 3, 2}, {10, 5, 20, 9}, {31, 23, 32, 24}}},
      {"several at three times, centred with bands", 16, 12, 56, 36, {{0, 0, 2, 2}, {8, 6, 9, 12}}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryScreen screen(c.screenWidth, c.screenHeight);
    const Rect placement = FitPicture(c.width, c.height, c.screenWidth, c.screenHeight);
    const int factor = (placement.right - placement.left) / c.width;
    const std::vector<uint32_t> first = Picture(c.width, c.height, 1);
    std::vector<uint32_t> second = first;
    const std::vector<uint32_t> changed = Picture(c.width, c.height, 99);
    DamageRegion region;
    for (const Rect& area : c.changed) {
      region.Add(area);
      for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
          second[static_cast<std::size_t>(y) * c.width + x] = changed[static_cast<std::size_t>(y) * c.width + x];
        }
      }
    }
    ASSERT_EQ(placement.right - placement.left, factor * c.width) << "a whole scale";
    std::vector<uint32_t> mirror;
    std::vector<Rect> written;
    GdiScreen::Convert(first.data(), c.width, c.height, DamageRegion(Rect{0, 0, c.width, c.height}), placement,
                       mirror, c.screenWidth, c.screenHeight, written);
    written.clear();
    GdiScreen::Convert(second.data(), c.width, c.height, region, placement, mirror, c.screenWidth,
                       c.screenHeight, written);
    GdiScreen::Copy(screen.Dc(), mirror, c.screenWidth, c.screenHeight, written);
    screen.Flush();
    for (int y = 0; y < c.screenHeight; ++y) {
      for (int x = 0; x < c.screenWidth; ++x) {
        const int pictureX = (x - placement.left) / factor, pictureY = (y - placement.top) / factor;
        bool reached = false;
        for (const Rect& area : region.Rects()) {
          reached = reached || (placement.Contains(x, y) && area.Contains(pictureX, pictureY));
        }
        const uint32_t expected =
            reached ? AsGdi(second[static_cast<std::size_t>(pictureY) * c.width + pictureX]) : kUntouched;
        ASSERT_EQ(screen.Pixel(x, y), expected) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

// At a scale that is not whole (144 DPI: 1.5 times) the changed rectangles
// reach a little further (the filter reads neighbours): the screen must
// then hold what a whole present of the new picture gives wherever either
// picture differs, and stay untouched where the rectangles do not reach.
TEST(GdiScreen, FilteredRectanglesGiveWhatAWholePresentGives) {
  constexpr int kWidth = 40, kHeight = 30, kScreenWidth = 60, kScreenHeight = 45;
  const Rect placement = FitPicture(kWidth, kHeight, kScreenWidth, kScreenHeight);
  const Rect whole{0, 0, kWidth, kHeight};
  const std::vector<uint32_t> first = Picture(kWidth, kHeight, 1);
  std::vector<uint32_t> second = first;
  DamageRegion region;
  for (const Rect& area : {Rect{3, 3, 9, 6}, Rect{20, 20, 21, 30}, Rect{35, 0, 40, 2}}) {
    region.Add(area);
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) second[static_cast<std::size_t>(y) * kWidth + x] ^= 0x00FFFFFFu;
    }
  }
  std::vector<uint32_t> mirror, before, after;
  std::vector<Rect> written, ignored;
  GdiScreen::Convert(first.data(), kWidth, kHeight, DamageRegion(whole), placement, mirror, kScreenWidth,
                     kScreenHeight, ignored);
  before = mirror;
  GdiScreen::Convert(second.data(), kWidth, kHeight, DamageRegion(whole), placement, after, kScreenWidth,
                     kScreenHeight, ignored);
  GdiScreen::Convert(second.data(), kWidth, kHeight, region, placement, mirror, kScreenWidth, kScreenHeight,
                     written);
  MemoryScreen screen(kScreenWidth, kScreenHeight);
  GdiScreen::Copy(screen.Dc(), mirror, kScreenWidth, kScreenHeight, written);
  screen.Flush();
  int differing = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kScreenWidth + x;
      bool reached = false;
      for (const Rect& area : written) reached = reached || area.Contains(x, y);
      if (before[i] != after[i]) {
        ++differing;
        ASSERT_TRUE(reached) << "a changed screen pixel at (" << x << ", " << y << ") was not presented";
      }
      ASSERT_EQ(screen.Pixel(x, y), reached ? after[i] & 0xFFFFFF : kUntouched) << "at (" << x << ", " << y << ")";
    }
  }
  EXPECT_GT(differing, 0);
}

// A whole present (the first, or after the window was uncovered) paints
// the bands around a picture of another aspect black: the mirror is black
// wherever the picture does not reach.
TEST(GdiScreen, AWholePresentPaintsTheBandsBlack) {
  // 2 x 2 pixels doubled into a 4 x 4 square in the middle of 8 x 4.
  MemoryScreen screen(8, 4);
  const std::vector<uint32_t> picture = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  std::vector<uint32_t> mirror;
  std::vector<Rect> written;
  GdiScreen::Convert(picture.data(), 2, 2, DamageRegion(Rect{0, 0, 2, 2}), FitPicture(2, 2, 8, 4), mirror, 8, 4,
                     written);
  EXPECT_EQ(written, (std::vector<Rect>{{2, 0, 6, 4}}));
  const Rect client{0, 0, 8, 4};
  GdiScreen::Copy(screen.Dc(), mirror, 8, 4, std::span<const Rect>(&client, 1));
  screen.Flush();
  const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
  const uint32_t expected[4][8] = {
      {0, 0, red, red, green, green, 0, 0},
      {0, 0, red, red, green, green, 0, 0},
      {0, 0, blue, blue, white, white, 0, 0},
      {0, 0, blue, blue, white, white, 0, 0},
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(screen.Pixel(x, y), expected[y][x]) << "at (" << x << ", " << y << ")";
  }
}

}  // namespace
