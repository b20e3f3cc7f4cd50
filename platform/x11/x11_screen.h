// X11Screen: the X11 backend's Screen on an X11 window, putting the
// compositor's frames into it with plain Xlib image puts, no OpenGL.
//
// It keeps two client-side images of the window's size, holding the last
// two frames. Frame n goes into whichever needs fewer pixels converted: the
// one holding frame n - 2 takes what changed since then
// (FrameDamage::sinceBeforeLast: a few small rectangles when a program
// paints over its picture, even where the last two paintings differ
// everywhere), the one holding frame n - 1 what changed since that
// (sinceLast: less when a program clears and redraws each frame, and a new
// background colour took two frames to reach both buffers). The window,
// which shows frame n - 1, gets the rectangles of sinceLast put from it.
// With MIT-SHM the images are shared memory and a put is a copy inside the
// X server; without it (a remote display) they are sent in the requests.
// A picture of another size than the window is scaled to fit, aspect
// kept, centred on black (FitPicture, CopyScaled).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/renderer.h"

namespace platform {

class X11Screen : public Screen {
 public:
  // A screen for `window` (of `visual` and `depth`), `width` x `height`.
  X11Screen(Display* display, Window window, Visual* visual, int depth, int width, int height);
  ~X11Screen() override;
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;

  void Prepare(const uint32_t* rgba, int width, int height, const FrameDamage& damage, bool vsync) override;
  void Present() override;
  // The window's size changed: images of the new size, everything put anew.
  void Resize(int width, int height);
  // The window no longer shows our picture (an exposure): the next present
  // puts all of it.
  void ForgetShownPicture() { windowHolds_ = kUnknown; }
  int Width() const { return width_; }
  // Whether frames go through shared memory.
  bool SharedMemory() const { return shared_; }
  // Waits until the X server has done every put asked of it.
  void Finish();
  // What the window shows, as 0xFFRRGGBB pixels, top row first. For tests.
  std::vector<uint32_t> ReadWindow();

 private:
  static constexpr int64_t kUnknown = -3;
  struct Picture {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    int64_t frame = kUnknown;  // the presented frame it holds
    Rect placement;            // where that frame's picture sits in it
  };

  void CreatePictures();
  void DestroyPictures();
  bool CreateShared(Picture& picture);
  void CreatePlain(Picture& picture);
  // Puts the frame's `area` into the picture's image, scaled to `placement`.
  void Convert(Picture& picture, const uint32_t* rgba, int width, int height, const Rect& area);

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  GC gc_;
  int width_, height_;
  bool shared_ = false;
  bool standardLayout_ = false;  // 32-bit pixels 0x..RRGGBB: CopyScaled writes them directly
  std::array<Picture, 2> pictures_;
  int64_t presented_ = 0;          // frames presented so far
  int64_t windowHolds_ = kUnknown;  // the presented frame the window shows
  bool putOutstanding_ = false;    // a shared put the server may not have done yet
  std::vector<Rect> toPut_;        // what Present puts from the readied picture
  Picture* readied_ = nullptr;
  std::vector<uint32_t> scratch_;  // a converted area, for other pixel layouts
};

}  // namespace platform
