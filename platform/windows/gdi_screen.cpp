#include "windows/gdi_screen.h"

#include <dwmapi.h>

#include "core/picture_fit.h"

namespace platform {

namespace {

// A 32-bit top-down DIB of width x rows pixels, as GDI keeps them: bytes
// B, G, R, unused.
BITMAPINFO DescribeRows(int width, int rows) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -rows;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

GdiScreen::GdiScreen(HWND window, int screenWidth, int screenHeight, bool vsyncOffered)
    : window_(window), dc_(GetDC(window)), screenWidth_(screenWidth), screenHeight_(screenHeight),
      vsyncOffered_(vsyncOffered) {}

GdiScreen::~GdiScreen() { ReleaseDC(window_, dc_); }

void GdiScreen::Resize(int screenWidth, int screenHeight) {
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
  shownValid_ = false;
  mirrorValid_ = false;
  mirror_.clear();
}

void GdiScreen::Convert(const uint32_t* rgba, int width, int height, const DamageRegion& changed,
                        const Rect& placement, std::vector<uint32_t>& mirror, int screenWidth,
                        int screenHeight, std::vector<Rect>& written) {
  const std::size_t size = static_cast<std::size_t>(screenWidth) * screenHeight;
  // Black where the picture never reaches: the bands around one of
  // another aspect.
  if (mirror.size() != size) mirror.assign(size, 0);
  for (const Rect& area : changed.Rects()) {
    const Rect reached = CopyScaled(rgba, width, height, area, mirror.data(), screenWidth, placement);
    if (!reached.Empty()) written.push_back(reached);
  }
}

void GdiScreen::Copy(HDC dc, const std::vector<uint32_t>& mirror, int screenWidth, int screenHeight,
                     std::span<const Rect> written) {
  const Rect screen{0, 0, screenWidth, screenHeight};
  for (const Rect& area : written) {
    const Rect part = area.Intersection(screen);
    if (part.Empty()) continue;
    // The rectangle's rows of the mirror as a DIB of their own, so that
    // its first row is the DIB's: no question of where a top-down DIB's
    // source rows are counted from.
    const int rows = part.bottom - part.top;
    const BITMAPINFO info = DescribeRows(screenWidth, rows);
    SetDIBitsToDevice(dc, part.left, part.top, static_cast<DWORD>(part.right - part.left), static_cast<DWORD>(rows),
                      part.left, 0, 0, static_cast<UINT>(rows),
                      mirror.data() + static_cast<std::size_t>(part.top) * screenWidth, &info, DIB_RGB_COLORS);
  }
}

void GdiScreen::Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) {
  const Rect placement = FitPicture(width, height, screenWidth_, screenHeight_);
  const Rect picture{0, 0, width, height};
  if (!(placement == placement_)) {
    placement_ = placement;
    mirrorValid_ = false;
    mirror_.clear();  // black again around the new placement
  }
  written_.clear();
  if (shownValid_ && mirrorValid_) {
    // The mirror and the window hold the frame presented last.
    Convert(rgba, width, height, damage.sinceLast.ClippedTo(picture), placement_, mirror_, screenWidth_,
            screenHeight_, written_);
  } else {
    std::vector<Rect> ignored;
    Convert(rgba, width, height, DamageRegion(picture), placement_, mirror_, screenWidth_, screenHeight_, ignored);
    written_.push_back(Rect{0, 0, screenWidth_, screenHeight_});  // the bands too
    shownValid_ = false;
  }
  mirrorValid_ = true;
  vsync_ = vsync;
}

void GdiScreen::Present() {
  Copy(dc_, mirror_, screenWidth_, screenHeight_, written_);
  GdiFlush();
  shownValid_ = true;
  if (vsync_ && vsyncOffered_) DwmFlush();
}

void GdiScreen::Repaint(HDC dc) {
  const Rect client{0, 0, screenWidth_, screenHeight_};
  if (!mirrorValid_) {
    const RECT area{0, 0, screenWidth_, screenHeight_};
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  Copy(dc, mirror_, screenWidth_, screenHeight_, std::span<const Rect>(&client, 1));
}

}  // namespace platform
