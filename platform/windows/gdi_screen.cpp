#include "gdi_screen.h"

#include <dwmapi.h>

#include <algorithm>

namespace platform {

namespace {

// A 32-bit top-down DIB whose pixels are the compositor's bytes R, G, B, A:
// the masks tell GDI where each colour sits, so no copy is converted.
struct RgbaBitmapInfo {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

RgbaBitmapInfo DescribeRows(int width, int rows) {
  RgbaBitmapInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -rows;  // top row first
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0x000000FF;  // red: the first byte
  info.masks[1] = 0x0000FF00;
  info.masks[2] = 0x00FF0000;
  return info;
}

}  // namespace

Rect PicturePlacement(int width, int height, int screenWidth, int screenHeight) {
  if (width == screenWidth && height == screenHeight) return {0, 0, width, height};
  // The largest scale that fits, compared without rounding: width / height
  // against screenWidth / screenHeight.
  int shownWidth = screenWidth, shownHeight = screenHeight;
  if (static_cast<int64_t>(screenWidth) * height > static_cast<int64_t>(screenHeight) * width) {
    shownWidth = static_cast<int>(static_cast<int64_t>(width) * screenHeight / height);
  } else {
    shownHeight = static_cast<int>(static_cast<int64_t>(height) * screenWidth / width);
  }
  const int left = (screenWidth - shownWidth) / 2, top = (screenHeight - shownHeight) / 2;
  return {left, top, left + shownWidth, top + shownHeight};
}

GdiScreen::GdiScreen(HWND window, int screenWidth, int screenHeight, bool vsyncOffered)
    : window_(window), dc_(GetDC(window)), screenWidth_(screenWidth), screenHeight_(screenHeight),
      vsyncOffered_(vsyncOffered) {}

GdiScreen::~GdiScreen() { ReleaseDC(window_, dc_); }

void GdiScreen::Resize(int screenWidth, int screenHeight) {
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
  shownValid_ = false;
}

void GdiScreen::Put(HDC dc, const uint32_t* rgba, int width, int height, const Rect& box,
                    const Rect& placement) {
  const bool oneToOne = placement.right - placement.left == width && placement.bottom - placement.top == height;
  if (oneToOne) {
    // The DIB handed over is the band of rows the box spans, at the
    // frame's full width (its stride); x picks the columns.
    const RgbaBitmapInfo info = DescribeRows(width, box.bottom - box.top);
    SetDIBitsToDevice(dc, placement.left + box.left, placement.top + box.top,
                      static_cast<DWORD>(box.right - box.left), static_cast<DWORD>(box.bottom - box.top),
                      box.left, 0, 0, static_cast<UINT>(box.bottom - box.top),
                      rgba + static_cast<std::size_t>(box.top) * width,
                      reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
    return;
  }
  // Stretched: the whole picture each time (a box's scaled edges would not
  // meet the rest exactly).
  const RgbaBitmapInfo info = DescribeRows(width, height);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, placement.left, placement.top, placement.right - placement.left,
                placement.bottom - placement.top, 0, 0, width, height, rgba,
                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

void GdiScreen::Show(const uint32_t* rgba, int width, int height, const Rect& changed, bool vsync) {
  const Rect placement = PicturePlacement(width, height, screenWidth_, screenHeight_);
  const bool oneToOne = placement == Rect{0, 0, width, height};
  Rect box = changed;
  if (!shownValid_ || !oneToOne) {
    box = {0, 0, width, height};
    if (!shownValid_ && !oneToOne) {
      // The bars around a scaled picture.
      const RECT client{0, 0, screenWidth_, screenHeight_};
      FillRect(dc_, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
  }
  box = {std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, width), std::min(box.bottom, height)};
  if (!box.Empty()) Put(dc_, rgba, width, height, box, placement);
  shownValid_ = true;
  lastFrame_ = rgba;
  lastWidth_ = width;
  lastHeight_ = height;
  if (vsync && vsyncOffered_) {
    GdiFlush();
    DwmFlush();
  }
}

void GdiScreen::Repaint(HDC dc) {
  if (lastFrame_ == nullptr) {
    const RECT client{0, 0, screenWidth_, screenHeight_};
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  const Rect placement = PicturePlacement(lastWidth_, lastHeight_, screenWidth_, screenHeight_);
  if (!(placement == Rect{0, 0, lastWidth_, lastHeight_})) {
    const RECT client{0, 0, screenWidth_, screenHeight_};
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  Put(dc, lastFrame_, lastWidth_, lastHeight_, {0, 0, lastWidth_, lastHeight_}, placement);
}

}  // namespace platform
