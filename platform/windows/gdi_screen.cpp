#include "windows/gdi_screen.h"

#include <dwmapi.h>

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

GdiScreen::GdiScreen(HDC dc, int screenWidth, int screenHeight, bool vsyncOffered)
    : dc_(dc), screenWidth_(screenWidth), screenHeight_(screenHeight), vsyncOffered_(vsyncOffered) {}

std::unique_ptr<ScreenBuffer> GdiScreen::MakeBuffer(const ScreenShape& shape) {
  return std::make_unique<MemoryScreenBuffer>(shape);
}

void GdiScreen::Resize(int screenWidth, int screenHeight) {
  screenWidth_ = screenWidth;
  screenHeight_ = screenHeight;
}

void GdiScreen::Copy(HDC dc, const ScreenView& picture, std::span<const Rect> rects) {
  for (const Rect& area : rects) {
    const Rect part = area.Intersection(picture.Bounds());
    if (part.Empty()) continue;
    // The rectangle's rows of the picture as a DIB of their own, so that
    // its first row is the DIB's: no question of where a top-down DIB's
    // source rows are counted from.
    const int rows = part.bottom - part.top;
    const BITMAPINFO info = DescribeRows(picture.stride / 4, rows);
    SetDIBitsToDevice(dc, part.left, part.top, static_cast<DWORD>(part.right - part.left), static_cast<DWORD>(rows),
                      part.left, 0, 0, static_cast<UINT>(rows), picture.Row(part.top), &info, DIB_RGB_COLORS);
  }
}

void GdiScreen::Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool vsync) {
  Copy(dc_, buffer.View(), changed);
  GdiFlush();
  if (vsync && vsyncOffered_) DwmFlush();
}

void GdiScreen::Repaint(HDC dc) {
  const Rect client{0, 0, screenWidth_, screenHeight_};
  ScreenBuffer* shown = Copies() != nullptr ? Copies()->Shown() : nullptr;
  if (shown == nullptr || !(shown->View().Bounds() == client)) {
    const RECT area{0, 0, screenWidth_, screenHeight_};
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  Copy(dc, shown->View(), std::span<const Rect>(&client, 1));
}

}  // namespace platform
