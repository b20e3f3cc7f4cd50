/*
 * Numbers the frames and derives the copying a buffer needs from how far its frame lies behind
 * next_.
 */
#include "wayland/buffer_book.h"

namespace platform {

// After the first Committed, buffer 1 is held and next_ is 0, so Choose offers buffer 0, holding
// frame -2, with kSinceBeforeLast.
void BufferBook::Begin() {
  buffers_.assign(2, Buffer{});
  buffers_[0].frame = -2;
  buffers_[1].frame = -1;
  next_ = -1;
  filled_ = 1;
  shown_ = -2;
}

std::optional<BufferBook::Choice> BufferBook::Choose() const {
  std::optional<Choice> choice;
  const auto rank = [](Fill fill) { return static_cast<int>(fill); };
  for (int i = 0; i < Count(); ++i) {
    const Buffer& buffer = buffers_[i];
    if (buffer.held) continue;
    const Fill fill = buffer.frame == next_ - 2   ? Fill::kSinceBeforeLast
                      : buffer.frame == next_ - 1 ? Fill::kSinceLast
                                                  : Fill::kWhole;
    // Ranking relies on Fill being declared from least to most copying; on a tie the lower index
    // stays.
    if (!choice || rank(fill) < rank(choice->fill)) choice = Choice{i, fill};
  }
  if (!choice && Count() < maxBuffers_) choice = Choice{Count(), Fill::kWhole};
  return choice;
}

int BufferBook::Add() {
  buffers_.push_back(Buffer{});
  return Count() - 1;
}

void BufferBook::Filled(int buffer) {
  buffers_[buffer].frame = next_;
  filled_ = buffer;
}

bool BufferBook::Committed() {
  const bool followsShown = shown_ == next_ - 1;
  buffers_[filled_].held = true;
  shown_ = next_;
  ++next_;
  return followsShown;
}

}  // namespace platform
