#include "gdi_screen.h"

#include <dwmapi.h>

#include <algorithm>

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

// Copies `box` of the compositor's picture (bytes R, G, B, A) into
// `staging` as GDI's pixels. GDI could read the compositor's bytes itself
// (BI_BITFIELDS masks), but its copy of them is slower than this one plus
// a plain DIB's (under wine, about 1.7 times for the whole frame).
void ConvertBox(const uint32_t* rgba, int width, const Rect& box, std::vector<uint32_t>& staging) {
  const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
  staging.resize(static_cast<std::size_t>(boxWidth) * boxHeight);
  for (int y = 0; y < boxHeight; ++y) {
    const uint32_t* from = rgba + static_cast<std::size_t>(box.top + y) * width + box.left;
    uint32_t* to = staging.data() + static_cast<std::size_t>(y) * boxWidth;
    for (int x = 0; x < boxWidth; ++x) {
      const uint32_t pixel = from[x];
      to[x] = ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
    }
  }
}

bool OneToOne(int width, int height, const Rect& placement) {
  return placement.right - placement.left == width && placement.bottom - placement.top == height;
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

void GdiScreen::Convert(const uint32_t* rgba, int width, int height, const Rect& box,
                        const Rect& placement, std::vector<uint32_t>& staging) {
  // Stretched: the whole picture each time (a box's scaled edges would not
  // meet the rest exactly).
  ConvertBox(rgba, width, OneToOne(width, height, placement) ? box : Rect{0, 0, width, height}, staging);
}

void GdiScreen::Copy(HDC dc, int width, int height, const Rect& box, const Rect& placement,
                     const std::vector<uint32_t>& staging) {
  if (OneToOne(width, height, placement)) {
    const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
    const BITMAPINFO info = DescribeRows(boxWidth, boxHeight);
    SetDIBitsToDevice(dc, placement.left + box.left, placement.top + box.top, static_cast<DWORD>(boxWidth),
                      static_cast<DWORD>(boxHeight), 0, 0, 0, static_cast<UINT>(boxHeight), staging.data(),
                      &info, DIB_RGB_COLORS);
    return;
  }
  const BITMAPINFO info = DescribeRows(width, height);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, placement.left, placement.top, placement.right - placement.left,
                placement.bottom - placement.top, 0, 0, width, height, staging.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
}

void GdiScreen::Put(HDC dc, const uint32_t* rgba, int width, int height, const Rect& box,
                    const Rect& placement, std::vector<uint32_t>& staging) {
  Convert(rgba, width, height, box, placement, staging);
  Copy(dc, width, height, box, placement, staging);
}

void GdiScreen::Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) {
  placement_ = PicturePlacement(width, height, screenWidth_, screenHeight_);
  const bool oneToOne = OneToOne(width, height, placement_);
  box_ = shownValid_ && oneToOne ? damage.sinceLast.Bounds() : Rect{0, 0, width, height};
  box_ = {std::max(box_.left, 0), std::max(box_.top, 0), std::min(box_.right, width), std::min(box_.bottom, height)};
  if (!box_.Empty()) Convert(rgba, width, height, box_, placement_, staging_);
  vsync_ = vsync;
  lastFrame_ = rgba;
  lastWidth_ = width;
  lastHeight_ = height;
}

void GdiScreen::Present() {
  if (!shownValid_ && !OneToOne(lastWidth_, lastHeight_, placement_)) {
    // The bars around a scaled picture.
    const RECT client{0, 0, screenWidth_, screenHeight_};
    FillRect(dc_, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  if (!box_.Empty()) Copy(dc_, lastWidth_, lastHeight_, box_, placement_, staging_);
  GdiFlush();
  shownValid_ = true;
  if (vsync_ && vsyncOffered_) DwmFlush();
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
  Put(dc, lastFrame_, lastWidth_, lastHeight_, {0, 0, lastWidth_, lastHeight_}, placement, repaintStaging_);
}

}  // namespace platform
