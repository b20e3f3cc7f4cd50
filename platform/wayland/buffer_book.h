// Which of a surface's shared-memory buffers a frame goes into, and what
// must be copied into it first: bookkeeping only, so that it can be tested
// without a compositor.
//
// The core draws each frame over the one presented two frames before
// (FrameDamage). Kept in step with it, a buffer that holds frame n-2 needs
// only `sinceBeforeLast` copied in to hold frame n, one that holds n-1 needs
// `sinceLast`, and any other (new, or holding an older frame) the whole
// picture. A buffer the compositor still holds (attached and not released)
// is never chosen: with both held, a third is made, up to a limit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class BufferBook {
 public:
  // What a chosen buffer needs copied in to hold the next frame.
  enum class Fill { kSinceBeforeLast, kSinceLast, kWhole };
  struct Choice {
    int buffer;  // Count() when a new buffer must be added for it
    Fill fill;
    bool operator==(const Choice&) const = default;
  };

  explicit BufferBook(int maxBuffers) : maxBuffers_(maxBuffers) {}

  int Count() const { return static_cast<int>(buffers_.size()); }
  bool Held(int buffer) const { return buffers_[buffer].held; }

  // Two black buffers that the surface starts with, as the two frames
  // before the first: the second is filled, to be committed next (then
  // held), the first is free.
  void Begin();
  // The buffer for the next frame and what it needs; none when every buffer
  // is held and no more may be made.
  std::optional<Choice> Choose() const;
  // A buffer added (its content unknown); returns its index.
  int Add();
  // The next frame was written into `buffer`.
  void Filled(int buffer);
  // The frame filled last was attached and committed. Returns whether the
  // compositor showed the frame just before it, so that telling it the
  // changes since that frame is enough; otherwise it must take the whole.
  bool Committed();
  // The next frame went nowhere (no buffer could take it).
  void Skipped() { ++next_; }
  void Released(int buffer) { buffers_[buffer].held = false; }
  // Every buffer destroyed (the surface's size or scale changed): the
  // compositor's picture is no longer one the next frame can be told
  // against.
  void Reset() {
    buffers_.clear();
    shown_ = kUnknown;
  }

 private:
  static constexpr int64_t kUnknown = INT64_MIN;
  struct Buffer {
    int64_t frame = kUnknown;  // the frame it holds
    bool held = false;
  };

  int maxBuffers_;
  std::vector<Buffer> buffers_;
  int64_t next_ = 0;            // the number of the next frame
  int filled_ = -1;             // the buffer the next frame went into
  int64_t shown_ = kUnknown;    // the frame last committed
};

}  // namespace platform
