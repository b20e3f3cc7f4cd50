// Where finished frames go: a window, a canvas, or nothing at all in tests.
#pragma once

#include <cstdint>

#include "core/damage_region.h"
#include "core/pixel_format.h"

namespace platform {

// Where a compositor's two frame buffers live (see Screen::MemoryFor).
class FrameMemory {
 public:
  virtual ~FrameMemory() = default;
  // Buffer `index` (0 or 1): width x height frame pixels, a row `width`
  // pixels after the one above, valid until the next call for it or the
  // next present.
  virtual const uint32_t* Pixels(int index) = 0;
  // The same, to be written: returns once nothing else reads them (a
  // display still showing them). They may have moved, their contents with
  // them.
  virtual uint32_t* Writable(int index) = 0;
};

// A frame is shown in two steps, so that it can reach the screen at a
// chosen moment whatever its size: Prepare does all the work of showing it
// and waits until that work is done, Present then shows it at once.
class Screen {
 public:
  virtual ~Screen() = default;
  // The channel order in which the screen takes frames as they are.
  virtual ChannelOrder Order() const { return ChannelOrder::kRgba; }
  // Where the compositor is to keep its two width x height buffers of
  // frames in `order`: memory the screen can show from as it is, where it
  // has such; null for the compositor's own. Asked once, before the first
  // frame.
  virtual FrameMemory* MemoryFor(int /*width*/, int /*height*/, ChannelOrder /*order*/) { return nullptr; }
  // Readies `frame`, which stays as it is until Present. `damage` says
  // where it differs from the frames presented before it, so a screen that
  // still holds one of them may update just that part. With `vsync`,
  // Present waits for the vertical blank if the display can.
  virtual void Prepare(const FrameView& frame, const FrameDamage& damage, bool vsync) = 0;
  // Shows the frame Prepare readied.
  virtual void Present() = 0;
  // The display no longer shows the picture presented last (it was lost
  // and is back, or painted over): the next present shows all of it.
  virtual void Forget() {}
  // Both steps at once.
  void Show(const FrameView& frame, const FrameDamage& damage, bool vsync) {
    Prepare(frame, damage, vsync);
    Present();
  }
};

// Told by the display when a full-screen program loses it (a task switch
// minimised it) and when it is back: nothing is drawn or presented between.
class DisplayListener {
 public:
  virtual ~DisplayListener() = default;
  virtual void DisplayLost(bool lost) = 0;
};

}  // namespace platform
