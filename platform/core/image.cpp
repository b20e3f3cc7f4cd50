/*
 * Builds images whose frames share one size, and numbers images and frame versions from a single
 * counter. Unlock renumbers its frame, so a copy made under the old version can be recognised as
 * stale.
 */
#include "core/image.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {
uint64_t NextSerial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}
}  // namespace

Image::Image(int width, int height, int frames, int flags)
    : id_(NextSerial()),
      width_(std::max(1, width)),
      height_(std::max(1, height)),
      filtered_(flags == kDefaultImageFlags || (flags & kFilteredImage) != 0) {
  for (int i = 0; i < std::max(1, frames); ++i) {
    frames_.push_back(FrameData{Pixmap(width_, height_), NextSerial()});
  }
}

// The constructor makes at least one frame, which keeps this range valid.
int Image::ClampFrame(int frame) const { return std::clamp(frame, 0, Frames() - 1); }

Pixmap& Image::Lock(int frame) { return frames_[ClampFrame(frame)].pixmap; }

void Image::Unlock(int frame) { frames_[ClampFrame(frame)].version = NextSerial(); }

}  // namespace platform
