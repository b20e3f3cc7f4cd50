// GdiScreen: the Windows backend's part of showing frames (ScreenPort):
// copies of the picture in the process's memory, in GDI's 32-bit pixels,
// each changed rectangle put on the client area with one
// SetDIBitsToDevice. With vsync it waits for the desktop compositor's next
// frame (DwmFlush) where one runs.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <span>

#include "core/screen_copies.h"

namespace platform {

class GdiScreen : public ScreenPort {
 public:
  // Puts frames on `dc` (a window's, or a memory DC in tests), a
  // screenWidth x screenHeight client area.
  GdiScreen(HDC dc, int screenWidth, int screenHeight, bool vsyncOffered);

  // ScreenPort
  ScreenShape Shape() override { return {screenWidth_, screenHeight_, PixelFormat::Xrgb8888()}; }
  std::unique_ptr<ScreenBuffer> MakeBuffer(const ScreenShape& shape) override;
  void Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool vsync) override;

  // The client area needs painting (WM_PAINT): the picture shown last,
  // whole, or black before the first.
  void Repaint(HDC dc);
  // The client area has another size (a move to a display of another
  // scale): the next frame goes whole, fitted to it.
  void Resize(int screenWidth, int screenHeight);

  // Those rectangles of `picture` onto `dc`, one SetDIBitsToDevice each.
  static void Copy(HDC dc, const ScreenView& picture, std::span<const Rect> rects);

 private:
  HDC dc_;
  int screenWidth_, screenHeight_;
  bool vsyncOffered_;
};

}  // namespace platform
