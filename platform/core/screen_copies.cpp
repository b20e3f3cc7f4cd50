#include "core/screen_copies.h"

#include <algorithm>
#include <cstring>

#include "core/picture_fit.h"

namespace platform {

namespace {

// The pixels a region's rectangles hold, overlaps counted each time: what
// converting it costs.
int64_t PixelCount(const DamageRegion& region) {
  int64_t count = 0;
  for (const Rect& area : region.Rects()) count += area.Area();
  return count;
}

// Two copies are made at once: with them a program that paints over its
// picture updates only what it painted (sinceBeforeLast).
constexpr int kCopiesAtOnce = 2;

}  // namespace

namespace {

int PackedStride(const ScreenShape& shape, int stride) {
  return stride > 0 ? stride : shape.width * shape.format.bytesPerPixel;
}

}  // namespace

MemoryScreenBuffer::MemoryScreenBuffer(const ScreenShape& shape, int stride)
    : ScreenBuffer(ScreenView{nullptr, shape.width, shape.height, PackedStride(shape, stride), shape.format}),
      bytes_(static_cast<std::size_t>(PackedStride(shape, stride)) * shape.height) {
  SetBytes(bytes_.data());
  FillScreen(View(), View().Bounds(), 0xFF000000u);
}

ScreenCopies::ScreenCopies(ScreenPort& port, int maxCopies)
    : port_(port), maxCopies_(std::max(2, maxCopies)) {
  port_.copies_ = this;
  // Frames in the order the screen's pixels are in, where they are either;
  // any order converts as cheaply into the others.
  order_ = port_.Shape().format.SameAs().value_or(ChannelOrder::kBgra);
}

ScreenCopies::~ScreenCopies() { port_.copies_ = nullptr; }

FrameMemory* ScreenCopies::MemoryFor(int width, int height, ChannelOrder order) {
  if (order != order_) return nullptr;
  lending_ = true;
  frameWidth_ = width;
  frameHeight_ = height;
  for (Buffer& buffer : buffers_) buffer.own.assign(static_cast<std::size_t>(width) * height, 0);
  return this;
}

const uint32_t* ScreenCopies::Pixels(int index) { return BufferPixels(index); }

uint32_t* ScreenCopies::BufferPixels(int index) {
  const Buffer& buffer = buffers_[index];
  if (buffer.copy < 0) return const_cast<uint32_t*>(buffer.own.data());
  return reinterpret_cast<uint32_t*>(copies_[static_cast<std::size_t>(buffer.copy)].buffer->View().bytes);
}

uint32_t* ScreenCopies::Writable(int index) {
  Buffer& buffer = buffers_[index];
  if (buffer.copy >= 0 && copies_[static_cast<std::size_t>(buffer.copy)].held) {
    port_.AwaitRelease(kHoldPatience, [&] { return !copies_[static_cast<std::size_t>(buffer.copy)].held; });
    if (copies_[static_cast<std::size_t>(buffer.copy)].held) {
      // Held too long: a spare takes its place, or memory of its own.
      const int spare = SpareForLending();
      if (spare >= 0) {
        Lend(index, spare, true);
      } else {
        Unlend(index);
      }
    }
  } else if (buffer.copy < 0 && inPlace_) {
    const int spare = SpareForLending();
    if (spare >= 0) Lend(index, spare, true);
  }
  // About to be drawn over: it holds no presented frame any more.
  if (buffer.copy >= 0) copies_[static_cast<std::size_t>(buffer.copy)].frame = kNoFrame;
  return BufferPixels(index);
}

bool ScreenCopies::Lendable(const Copy& copy) const {
  const ScreenView& view = copy.buffer->View();
  return inPlace_ && copy.lentTo < 0 && !copy.held && view.width == frameWidth_ &&
         view.height == frameHeight_ && view.stride == frameWidth_ * 4;
}

int ScreenCopies::SpareForLending() {
  for (std::size_t i = 0; i < copies_.size(); ++i) {
    if (Lendable(copies_[i])) return static_cast<int>(i);
  }
  if (Count() >= maxCopies_) return -1;
  const int added = AddCopy();
  return added >= 0 && Lendable(copies_[static_cast<std::size_t>(added)]) ? added : -1;
}

void ScreenCopies::Lend(int index, int copy, bool copyPixels) {
  Buffer& buffer = buffers_[index];
  Copy& target = copies_[static_cast<std::size_t>(copy)];
  if (copyPixels) {
    std::memcpy(target.buffer->View().bytes, BufferPixels(index), std::size_t{4} * frameWidth_ * frameHeight_);
  }
  if (buffer.copy >= 0) copies_[static_cast<std::size_t>(buffer.copy)].lentTo = -1;
  target.lentTo = index;
  target.filled = true;
  buffer.copy = copy;
  buffer.own = {};
}

void ScreenCopies::Unlend(int index) {
  Buffer& buffer = buffers_[index];
  if (buffer.copy < 0) return;
  const uint32_t* pixels = BufferPixels(index);
  buffer.own.assign(pixels, pixels + static_cast<std::size_t>(frameWidth_) * frameHeight_);
  copies_[static_cast<std::size_t>(buffer.copy)].lentTo = -1;
  buffer.copy = -1;
}

void ScreenCopies::Reshape(const FrameView& frame) {
  const ScreenShape shape = port_.Shape();
  if (!(shape == shape_)) {
    for (int index : {0, 1}) Unlend(index);
    for (Copy& copy : copies_) retired_.push_back(std::move(copy.buffer));
    copies_.clear();
    shape_ = shape;
    shownFrame_ = kNoFrame;
    shownCopy_ = -1;
  }
  inPlace_ = lending_ && shape_.width == frame.width && shape_.height == frame.height &&
             shape_.format.SameAs() == frame.order;
}

int ScreenCopies::AddCopy() {
  std::unique_ptr<ScreenBuffer> buffer = port_.MakeBuffer(shape_);
  if (buffer == nullptr) return -1;
  Copy copy;
  copy.buffer = std::move(buffer);
  copies_.push_back(std::move(copy));
  return Count() - 1;
}

int ScreenCopies::ChooseCopy(const FrameDamage& damage, const FrameView& frame) {
  const int64_t refill = int64_t{frame.width} * frame.height / 2;
  for (bool waited = false;; waited = true) {
    // An image holding neither frame is filled anew: at once if it holds
    // nothing yet, and else once the other's update would be half a frame
    // (filled, it is in step again, and the two take turns with
    // sinceBeforeLast's few pixels while a program paints over its picture).
    int best = -1;
    int64_t fewest = 0;
    for (std::size_t i = 0; i < copies_.size(); ++i) {
      const Copy& copy = copies_[i];
      if (copy.held || copy.lentTo >= 0) continue;
      const bool inStep = copy.placement == placement_;
      const int64_t cost = !copy.filled                                 ? 0
                           : inStep && copy.frame == presented_ - 1 ? PixelCount(damage.sinceLast)
                           : inStep && copy.frame == presented_ - 2 ? PixelCount(damage.sinceBeforeLast)
                                                                    : refill;
      // On a tie, the copy not holding the last frame: the two stay in turn.
      const bool better = best < 0 || cost < fewest ||
                          (cost == fewest && copies_[static_cast<std::size_t>(best)].frame == presented_ - 1);
      if (better) {
        best = static_cast<int>(i);
        fewest = cost;
      }
    }
    const bool makeOne = Count() < kCopiesAtOnce ? (best < 0 || fewest > 0) : best < 0 && Count() < maxCopies_;
    if (makeOne) {
      if (const int added = AddCopy(); added >= 0) return added;
    }
    if (best >= 0 || waited) return best;
    port_.AwaitRelease(kFramePatience, [&] {
      return std::any_of(copies_.begin(), copies_.end(), [](const Copy& c) { return !c.held && c.lentTo < 0; });
    });
  }
}

void ScreenCopies::Update(Copy& copy, const FrameView& frame, const FrameDamage& damage) {
  const ScreenView& view = copy.buffer->View();
  const bool inStep = copy.filled && copy.placement == placement_;
  const DamageRegion* region = !inStep                             ? nullptr
                               : copy.frame == presented_ - 1 ? &damage.sinceLast
                               : copy.frame == presented_ - 2 ? &damage.sinceBeforeLast
                                                              : nullptr;
  if (region != nullptr) {
    const DamageRegion clipped = region->ClippedTo(frame.Bounds());
    for (const Rect& area : clipped.Rects()) CopyScaled(frame, area, view, placement_);
    converted_ += PixelCount(clipped);
    return;
  }
  // Black around a picture of another aspect.
  const Rect screen = view.Bounds(), p = placement_;
  for (const Rect& band : {Rect{0, 0, screen.right, p.top}, Rect{0, p.bottom, screen.right, screen.bottom},
                           Rect{0, p.top, p.left, p.bottom}, Rect{p.right, p.top, screen.right, p.bottom}}) {
    FillScreen(view, band, 0xFF000000u);
  }
  CopyScaled(frame, frame.Bounds(), view, placement_);
  converted_ += frame.Bounds().Area();
}

void ScreenCopies::Prepare(const FrameView& frame, const FrameDamage& damage, bool vsync) {
  readied_ = -1;
  vsync_ = vsync;
  Reshape(frame);
  if (shape_.Empty()) return;  // nowhere to show it yet
  placement_ = FitPicture(frame.width, frame.height, shape_.width, shape_.height);

  int chosen = -1;
  int drawnIn = -1;  // the compositor's buffer holding the frame
  for (int index : {0, 1}) {
    if (lending_ && BufferPixels(index) == frame.pixels) drawnIn = index;
  }
  if (drawnIn >= 0 && buffers_[drawnIn].copy >= 0) {
    chosen = buffers_[drawnIn].copy;  // drawn in place: shown as it is
  } else {
    chosen = ChooseCopy(damage, frame);
    if (chosen < 0) return;  // every copy held: the frame goes nowhere
    Update(copies_[static_cast<std::size_t>(chosen)], frame, damage);
    // Converted into the screen's own pixels, which are the compositor's:
    // the compositor goes on drawing there.
    if (drawnIn >= 0 && Lendable(copies_[static_cast<std::size_t>(chosen)])) Lend(drawnIn, chosen, false);
  }
  Copy& copy = copies_[static_cast<std::size_t>(chosen)];
  copy.frame = presented_;
  copy.filled = true;
  copy.placement = placement_;

  changed_.clear();
  if (shownFrame_ == presented_ - 1 && shownPlacement_ == placement_) {
    for (const Rect& area : damage.sinceLast.Rects()) {
      const Rect shown = ScaledArea(frame.width, frame.height, area, placement_);
      if (!shown.Empty()) changed_.push_back(shown);
    }
  } else {
    changed_.push_back(Rect{0, 0, shape_.width, shape_.height});
  }
  readied_ = chosen;
}

void ScreenCopies::Present() {
  if (readied_ >= 0) {
    Copy& copy = copies_[static_cast<std::size_t>(readied_)];
    // Held from the put on: the display may say it is done at any time after.
    copy.held = port_.ReadsLater();
    port_.Put(*copy.buffer, changed_, vsync_);
    shownFrame_ = presented_;
    shownPlacement_ = placement_;
    shownCopy_ = readied_;
  }
  readied_ = -1;
  ++presented_;
  retired_.clear();
}

void ScreenCopies::Released(const ScreenBuffer& buffer) {
  for (Copy& copy : copies_) {
    if (copy.buffer.get() == &buffer) copy.held = false;
  }
}

void ScreenCopies::ReleasedAll() {
  for (Copy& copy : copies_) copy.held = false;
}

ScreenBuffer* ScreenCopies::Shown() {
  if (shownCopy_ < 0 || shownCopy_ >= Count()) return nullptr;
  return copies_[static_cast<std::size_t>(shownCopy_)].buffer.get();
}

}  // namespace platform
