// X11Screen: the X11 backend's part of showing frames (ScreenPort), plain
// Xlib image puts into a window, no OpenGL.
//
// Its copies of the picture are client-side images of the window's size in
// the window's own pixel format: shared memory where the server offers
// MIT-SHM (a put is then a copy inside the X server, and the server reads
// the image after the request returns, until it says it is done with a
// completion event), plain images sent in the requests otherwise (a remote
// display). Each changed rectangle is one put.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/screen_copies.h"

namespace platform {

class X11Screen : public ScreenPort {
 public:
  // The pixel format of images of `depth` for `visual` on `display`; false
  // when the converters cannot write it (a depth of 24 bits a pixel, say).
  static bool FormatFor(Display* display, const Visual* visual, int depth, PixelFormat& format);

  // A screen for `window` (of `visual`, `depth` and `format`), `width` x
  // `height`.
  X11Screen(Display* display, Window window, Visual* visual, int depth, const PixelFormat& format, int width,
            int height);
  ~X11Screen() override;
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;

  // ScreenPort
  ScreenShape Shape() override { return {width_, height_, format_}; }
  std::unique_ptr<ScreenBuffer> MakeBuffer(const ScreenShape& shape) override;
  void Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool vsync) override;
  bool ReadsLater() const override { return shared_; }
  void AwaitRelease(Nanos patience, const std::function<bool()>& released) override;

  // The window's size changed: copies of the new size from the next frame.
  void Resize(int width, int height);
  // An event from the server: true when it was the screen's (a put done).
  bool Handle(const XEvent& event);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Whether frames go through shared memory.
  bool SharedMemory() const { return shared_; }
  // Waits until the X server has done every put asked of it.
  void Finish();
  // What the window shows, as 0xFFRRGGBB pixels, top row first.
  std::vector<uint32_t> ReadWindow();
  // The same as the window's own pixel values, top row first.
  std::vector<uint32_t> ReadWindowValues();

 private:
  class Image;

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  PixelFormat format_;
  GC gc_;
  int width_, height_;
  bool shared_ = false;
  int completionEvent_ = -1;  // the type of MIT-SHM's completion events
  bool putOutstanding_ = false;
  std::vector<Image*> images_;  // the copies made, to know them by segment
};

}  // namespace platform
