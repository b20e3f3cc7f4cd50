// GdiScreen: the compositor's frames put into a window's client area with
// GDI.
//
// The screen keeps a copy of what the client area shows, in GDI's pixels
// and at the client area's size (the mirror). Each frame's changed
// rectangles are turned into it (FitPicture and CopyScaled: the same size
// pixel for pixel, a whole scale as sharp blocks, any other filtered), and
// Present puts each rectangle reached on the client area with one
// SetDIBitsToDevice. A picture of another size than the client area (a
// window on a scaled display, a full screen without the asked mode) fills
// the largest part that keeps its aspect, centred on black. With vsync it
// waits for the desktop compositor's next frame (DwmFlush) where one runs.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <span>
#include <vector>

#include "core/renderer.h"

namespace platform {

class GdiScreen : public Screen {
 public:
  GdiScreen(HWND window, int screenWidth, int screenHeight, bool vsyncOffered);
  ~GdiScreen() override;
  GdiScreen(const GdiScreen&) = delete;
  GdiScreen& operator=(const GdiScreen&) = delete;

  // Turns the changed rectangles into the mirror; Present copies them.
  void Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) override;
  void Present() override;
  // The client area needs painting (WM_PAINT): the mirror, whole.
  void Repaint(HDC dc);
  // What the window shows can no longer be trusted (restored, moved to
  // another mode): the next frame goes whole.
  void ForgetShownPicture() { shownValid_ = false; }
  // The client area has another size (a move to a display of another
  // scale): the next frame goes whole, fitted to it.
  void Resize(int screenWidth, int screenHeight);

  // The two halves of the present path, for tests on a memory DC.
  // Convert: the parts `changed` of a width x height picture put into
  // `mirror`, a screenWidth x screenHeight copy of the screen, where the
  // picture fills `placement`; the screen rectangles written are appended
  // to `written`.
  static void Convert(const uint32_t* rgba, int width, int height, const DamageRegion& changed,
                      const Rect& placement, std::vector<uint32_t>& mirror, int screenWidth,
                      int screenHeight, std::vector<Rect>& written);
  // Copy: those rectangles of the mirror onto `dc`, one SetDIBitsToDevice
  // each.
  static void Copy(HDC dc, const std::vector<uint32_t>& mirror, int screenWidth, int screenHeight,
                   std::span<const Rect> written);

 private:
  HWND window_;
  HDC dc_;
  int screenWidth_, screenHeight_;
  bool vsyncOffered_;
  bool shownValid_ = false;
  bool bandsShown_ = false;  // the black around a picture of another size
  std::vector<uint32_t> mirror_;  // the client area in GDI's pixels
  bool mirrorValid_ = false;      // it holds a whole picture
  // What Prepare readied for Present.
  Rect placement_;
  std::vector<Rect> written_;
  bool vsync_ = false;
};

}  // namespace platform
