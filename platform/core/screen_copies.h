// The last stage of every frame, once for every place: the copies of
// recent frames a screen keeps in its own pixel format, which of them a
// frame goes into and what there must be brought up to date, and where the
// compositor may draw straight into them.
//
// A backend brings only its platform's part, a ScreenPort: memory for a
// copy of the picture in the display's format (a shared-memory image, a
// Wayland buffer, plain memory for GDI or a canvas) and the put that shows
// one. ScreenCopies does the rest:
//  - Frame n goes into the copy that takes it for the fewest pixels
//    converted: one holding frame n - 1 needs what changed since then
//    (FrameDamage::sinceLast), one holding frame n - 2 what changed since
//    that (sinceBeforeLast: a few small rectangles when a program paints
//    over its picture, however much its last two frames differ), a copy
//    holding neither the whole picture. Two copies are made at once, more
//    only while every copy is held, up to the port's limit.
//  - A copy the display still reads (ScreenPort::ReadsLater: an X server
//    putting shared memory, a Wayland compositor holding a buffer) is never
//    written. When every copy is held and no more may be made, the frame
//    waits for one a while, and goes nowhere if none comes.
//  - The display is told what changed since the frame it shows, or the
//    whole picture when it shows none of ours (a new copy, an exposure).
//  - A picture of another size than the screen is scaled to fit, aspect
//    kept, centred on black (FitPicture, CopyScaled).
//  - Drawn in place: where the screen shows frames 1:1 and its pixels are
//    the compositor's byte for byte (PixelFormat::SameAs), the compositor's
//    two buffers are copies themselves (FrameMemory): a frame is shown from
//    where it was drawn, nothing converted. A lent copy is written only
//    once the display has let go of it; one held too long gives its place
//    to a spare copy, its pixels copied there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/pixel_format.h"
#include "core/screen.h"

namespace platform {

// The display's picture area: its size in pixels and their format, and
// anything else new copies must be made for (a Wayland surface's scale).
struct ScreenShape {
  int width = 0, height = 0;
  PixelFormat format;
  uint32_t version = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const ScreenShape&) const = default;
};

// A copy of the picture in the display's own memory and format, made by a
// ScreenPort (which keeps with it whatever its platform needs to show it).
class ScreenBuffer {
 public:
  explicit ScreenBuffer(const ScreenView& view) : view_(view) {}
  virtual ~ScreenBuffer() = default;
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;
  const ScreenView& View() const { return view_; }

 protected:
  // Where the pixels are, for a buffer that makes them after the view.
  void SetBytes(uint8_t* bytes) { view_.bytes = bytes; }

 private:
  ScreenView view_;
};

// A copy in the process's own memory, for a display that takes pixels from
// anywhere (GDI, a canvas).
class MemoryScreenBuffer : public ScreenBuffer {
 public:
  // Black pixels of `shape`, rows `stride` bytes apart (the pixel rows
  // packed, when 0).
  explicit MemoryScreenBuffer(const ScreenShape& shape, int stride = 0);

 private:
  std::vector<uint8_t> bytes_;
};

class ScreenCopies;

// What a backend does for ScreenCopies: its platform's part of showing a
// frame, and nothing else.
class ScreenPort {
 public:
  virtual ~ScreenPort() = default;
  // The copies this port puts, once they are made.
  ScreenCopies* Copies() const { return copies_; }
  // The display's picture area now.
  virtual ScreenShape Shape() = 0;
  // A copy of `shape`, its pixels undefined; null when none can be made.
  virtual std::unique_ptr<ScreenBuffer> MakeBuffer(const ScreenShape& shape) = 0;
  // Shows `buffer`, telling the display that `changed` (screen rectangles)
  // changed since the picture it shows; with `vsync`, at the vertical blank
  // where the display has one.
  virtual void Put(ScreenBuffer& buffer, std::span<const Rect> changed, bool vsync) = 0;
  // Whether the display reads a buffer after Put has returned, until it
  // says it is done (ScreenCopies::Released).
  virtual bool ReadsLater() const { return false; }
  // Handles the display's events until `released` returns true or
  // `patience` has passed (or the run must end).
  virtual void AwaitRelease(Nanos /*patience*/, const std::function<bool()>& /*released*/) {}

 private:
  friend class ScreenCopies;
  ScreenCopies* copies_ = nullptr;
};

class ScreenCopies : public Screen, private FrameMemory {
 public:
  // `maxCopies`: at least 2. The port knows its display's format by now.
  ScreenCopies(ScreenPort& port, int maxCopies);
  ~ScreenCopies() override;

  // Screen
  ChannelOrder Order() const override { return order_; }
  FrameMemory* MemoryFor(int width, int height, ChannelOrder order) override;
  void Prepare(const FrameView& frame, const FrameDamage& damage, bool vsync) override;
  void Present() override;

  // The display no longer shows the picture put last (an exposure, a
  // display back from another program): the next frame is put whole.
  void Forget() override { shownFrame_ = kNoFrame; }
  // The display is done reading `buffer` (every buffer).
  void Released(const ScreenBuffer& buffer);
  void ReleasedAll();
  // The buffer the picture shown was put from, to put it again (a repaint);
  // null before the first.
  ScreenBuffer* Shown();

  // For tests: how many copies there are, and whether the compositor's
  // buffer `index` is drawn in one of them.
  int Count() const { return static_cast<int>(copies_.size()); }
  bool DrawnInPlace(int index) const { return buffers_[index].copy >= 0; }
  // How many of the frames' pixels were converted into copies so far.
  int64_t ConvertedPixels() const { return converted_; }

 private:
  static constexpr int64_t kNoFrame = INT64_MIN / 2;
  // How long a lent copy the display holds is waited for before a spare
  // takes its place.
  static constexpr Nanos kHoldPatience = 100 * kNanosPerMilli;
  // How long a frame waits for a copy when every one is held.
  static constexpr Nanos kFramePatience = 200 * kNanosPerMilli;

  struct Copy {
    std::unique_ptr<ScreenBuffer> buffer;
    int64_t frame = kNoFrame;  // the presented frame it holds
    bool filled = false;       // it has held a frame (else it is new)
    Rect placement;            // where that frame's picture sits in it
    bool held = false;         // the display reads it
    int lentTo = -1;           // the compositor's buffer it is, or -1
  };
  // One of the compositor's two buffers: a lent copy, or memory of its own.
  struct Buffer {
    int copy = -1;
    std::vector<uint32_t> own;
  };

  // FrameMemory
  const uint32_t* Pixels(int index) override;
  uint32_t* Writable(int index) override;

  // Follows the display's shape: copies of a new size or format.
  void Reshape(const FrameView& frame);
  // A copy for the next frame: the cheapest to bring up to date of those
  // free, or a new one; -1 when none comes in time.
  int ChooseCopy(const FrameDamage& damage, const FrameView& frame);
  int AddCopy();
  // A free copy the compositor can draw in, made if need be; -1 if none.
  int SpareForLending();
  bool Lendable(const Copy& copy) const;
  void Update(Copy& copy, const FrameView& frame, const FrameDamage& damage);
  // Buffer `index` moves into copy `copy` (its pixels copied unless the
  // copy holds them already), or back into memory of its own.
  void Lend(int index, int copy, bool copyPixels);
  void Unlend(int index);
  uint32_t* BufferPixels(int index);

  ScreenPort& port_;
  int maxCopies_;
  ChannelOrder order_;
  ScreenShape shape_;
  std::vector<Copy> copies_;
  // Copies dropped by a reshape, kept until the next present: the display
  // may read the last one put until then.
  std::vector<std::unique_ptr<ScreenBuffer>> retired_;

  // The compositor's buffers, once it asked for them.
  bool lending_ = false;
  int frameWidth_ = 0, frameHeight_ = 0;
  Buffer buffers_[2];
  bool inPlace_ = false;  // frames are shown 1:1 in the screen's own pixels

  int64_t presented_ = 0;  // the number of the next frame presented
  int64_t converted_ = 0;
  int64_t shownFrame_ = kNoFrame;
  Rect shownPlacement_;
  int shownCopy_ = -1;

  // What Prepare readied for Present.
  int readied_ = -1;
  Rect placement_;
  std::vector<Rect> changed_;
  bool vsync_ = false;
};

}  // namespace platform
