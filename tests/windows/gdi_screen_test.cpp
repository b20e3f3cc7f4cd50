// The Windows backend's present path on a memory DC: frames put through
// the core's ScreenCopies, each changed rectangle with one
// SetDIBitsToDevice, leave the client area showing exactly the frame,
// 1:1, at a whole scale and filtered, bands black; a repaint puts the
// picture shown again.
#include <gtest/gtest.h>

#include <vector>

#include "core/picture_fit.h"
#include "core/software_renderer.h"
#include "windows/gdi_screen.h"

// windows.h names a Win32 function so; here it is the core's drawing state.
#undef DrawState

using namespace platform;

namespace {

// What the client area held before the first present.
constexpr uint32_t kUntouched = 0x123456;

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
    std::fill_n(bits_, static_cast<std::size_t>(width) * height, kUntouched);
  }
  ~MemoryScreen() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }
  // What GDI has drawn, once it has finished, as 0x00RRGGBB.
  std::vector<uint32_t> Pixels() const {
    GdiFlush();
    std::vector<uint32_t> pixels(bits_, bits_ + static_cast<std::size_t>(width_) * height_);
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

// The compositor's front buffer as the client area must show it.
std::vector<uint32_t> Expected(const SoftwareRenderer& renderer, int width, int height) {
  std::vector<uint32_t> screen(static_cast<std::size_t>(width) * height, 0);
  const ScreenView view{reinterpret_cast<uint8_t*>(screen.data()), width, height, width * 4, PixelFormat::Xrgb8888()};
  const FrameView front = renderer.Front().View();
  CopyScaled(front, front.Bounds(), view, FitPicture(front.width, front.height, width, height));
  for (uint32_t& pixel : screen) pixel &= 0xFFFFFF;
  return screen;
}

struct SizeCase {
  const char* what;
  int screenWidth, screenHeight;
};

TEST(GdiScreen, TheClientAreaShowsEveryFrame) {
  const SizeCase cases[] = {
      {"1:1, drawn in place", 64, 48},
      {"twice the size (192 DPI)", 128, 96},
      {"three times, centred with bands", 200, 144},
      {"1.5 times, filtered (144 DPI)", 96, 72},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryScreen screen(c.screenWidth, c.screenHeight);
    GdiScreen port(screen.Dc(), c.screenWidth, c.screenHeight, false);
    ScreenCopies copies(port, 2);
    SoftwareRenderer renderer(64, 48, &copies);
    DrawState disc;
    disc.blend = kLightBlend;
    for (int frame = 0; frame < 10; ++frame) {
      SCOPED_TRACE(frame);
      if (frame % 4 == 0) renderer.Cls(Rgb{static_cast<uint8_t>(30 * frame), 20, 60});
      disc.colour = Rgb{255, static_cast<uint8_t>(25 * frame), 90};
      renderer.DrawOval(static_cast<float>(5 * frame), static_cast<float>(3 * frame), 14, 10, disc);
      renderer.Present(false);
      ASSERT_EQ(screen.Pixels(), Expected(renderer, c.screenWidth, c.screenHeight));
    }
    // Painted over by another window and painted again: the picture shown.
    MemoryScreen covered(c.screenWidth, c.screenHeight);
    port.Repaint(covered.Dc());
    EXPECT_EQ(covered.Pixels(), Expected(renderer, c.screenWidth, c.screenHeight));
  }
}

TEST(GdiScreen, ARepaintBeforeTheFirstFrameIsBlack) {
  MemoryScreen screen(8, 4);
  GdiScreen port(screen.Dc(), 8, 4, false);
  ScreenCopies copies(port, 2);
  port.Repaint(screen.Dc());
  EXPECT_EQ(screen.Pixels(), std::vector<uint32_t>(32, 0));
}

}  // namespace
