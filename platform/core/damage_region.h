// Rectangles of pixels, and where a frame changed as a short list of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace platform {

// A rectangle of pixels, right and bottom excluded.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int64_t Area() const { return Empty() ? 0 : int64_t{right - left} * (bottom - top); }
  bool Contains(const Rect& other) const {
    return other.Empty() || (!Empty() && left <= other.left && top <= other.top &&
                             right >= other.right && bottom >= other.bottom);
  }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // Grows to the box around both.
  void Include(const Rect& other) {
    if (other.Empty()) return;
    if (Empty()) {
      *this = other;
      return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
  }
  Rect Intersection(const Rect& other) const {
    const Rect common{std::max(left, other.left), std::max(top, other.top),
                      std::min(right, other.right), std::min(bottom, other.bottom)};
    return common.Empty() ? Rect{} : common;
  }
  bool operator==(const Rect&) const = default;
};

// A set of pixels kept as at most kMaxRects rectangles: where a frame
// changed. It may hold a few pixels more than were added, never fewer.
//
// Adding a rectangle merges it with one already held when the box around
// the two covers little more than they do (a disc drawn row by row becomes
// its box; a scattered handful of marks stays a handful of small
// rectangles), and when the list is full the two whose box wastes least
// are merged. Rectangles may overlap where merging them would waste more.
class DamageRegion {
 public:
  static constexpr int kMaxRects = 8;

  DamageRegion() = default;
  explicit DamageRegion(const Rect& area) { Add(area); }

  void Add(const Rect& area);
  void Add(const DamageRegion& other) {
    for (const Rect& area : other.Rects()) Add(area);
  }
  void Clear() { count_ = 0; }

  bool Empty() const { return count_ == 0; }
  std::span<const Rect> Rects() const { return {rects_.data(), static_cast<std::size_t>(count_)}; }
  // The box around every rectangle.
  Rect Bounds() const;
  bool Contains(int x, int y) const;
  // The region's rectangles cut to `clip`.
  DamageRegion ClippedTo(const Rect& clip) const;

  bool operator==(const DamageRegion& other) const {
    return std::equal(Rects().begin(), Rects().end(), other.Rects().begin(), other.Rects().end());
  }

 private:
  void RemoveAt(int index) { rects_[index] = rects_[--count_]; }

  std::array<Rect, kMaxRects> rects_{};
  int count_ = 0;
};

// What a finished frame changed, for a screen that shows it.
struct FrameDamage {
  // Where the frame differs from the one presented just before it: what a
  // screen holding that picture must update.
  DamageRegion sinceLast;
  // Where it differs from the frame presented before that one. The frame
  // was drawn over that picture (presents exchange two buffers), so this
  // is usually far less than sinceLast: a screen that keeps two pictures
  // and shows them in turn, as the compositor does, updates the older with
  // this and then shows sinceLast of it.
  DamageRegion sinceBeforeLast;
};

}  // namespace platform
