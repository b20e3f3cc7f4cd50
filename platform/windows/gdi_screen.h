// GdiScreen: the compositor's frames put into a window's client area with
// GDI, pixel for pixel.
//
// A frame the size of the client area goes 1:1 and only its changed box is
// copied (turned into GDI's byte order, then SetDIBitsToDevice).
// A full-screen picture on a display of another size is stretched to fit,
// aspect kept, centred on black. With vsync it waits for the desktop
// compositor's next frame (DwmFlush) where one runs.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "renderer.h"

namespace platform {

// Where a width x height picture goes on a screenWidth x screenHeight
// client area: 1:1 from the corner when the sizes match, else scaled by
// the largest factor that fits, centred.
Rect PicturePlacement(int width, int height, int screenWidth, int screenHeight);

class GdiScreen : public Screen {
 public:
  GdiScreen(HWND window, int screenWidth, int screenHeight, bool vsyncOffered);
  ~GdiScreen() override;
  GdiScreen(const GdiScreen&) = delete;
  GdiScreen& operator=(const GdiScreen&) = delete;

  // Turns the changed box into GDI's pixels; Present copies them.
  void Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) override;
  void Present() override;
  // The client area needs painting (WM_PAINT): the last frame again, whole.
  void Repaint(HDC dc);
  // What the window shows can no longer be trusted (restored, moved to
  // another mode): the next frame goes whole.
  void ForgetShownPicture() { shownValid_ = false; }
  void Resize(int screenWidth, int screenHeight);

  // Puts `box` of the picture on `dc` at `placement` (1:1 or stretched),
  // through `staging`: the whole present path, for tests on a memory DC.
  static void Put(HDC dc, const uint32_t* rgba, int width, int height, const Rect& box,
                  const Rect& placement, std::vector<uint32_t>& staging);
  // The two halves of Put.
  static void Convert(const uint32_t* rgba, int width, int height, const Rect& box,
                      const Rect& placement, std::vector<uint32_t>& staging);
  static void Copy(HDC dc, int width, int height, const Rect& box, const Rect& placement,
                   const std::vector<uint32_t>& staging);

 private:
  HWND window_;
  HDC dc_;
  int screenWidth_, screenHeight_;
  bool vsyncOffered_;
  bool shownValid_ = false;
  // The last frame readied, for WM_PAINT: the compositor keeps it
  // unchanged until the next Prepare.
  const uint32_t* lastFrame_ = nullptr;
  int lastWidth_ = 0, lastHeight_ = 0;
  std::vector<uint32_t> staging_;  // the pixels in GDI's order
  // WM_PAINT's own: it may come between Prepare and Present.
  std::vector<uint32_t> repaintStaging_;
  // What Prepare readied for Present.
  Rect box_, placement_;
  bool vsync_ = false;
};

}  // namespace platform
