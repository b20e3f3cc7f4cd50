#include "core/damage_region.h"

#include <limits>

namespace platform {

namespace {

// Pixels the box around `a` and `b` covers that neither does.
int64_t WasteOfMerging(const Rect& a, const Rect& b) {
  Rect box = a;
  box.Include(b);
  return box.Area() - (a.Area() + b.Area() - a.Intersection(b).Area());
}

// Merging is worth it when the box wastes at most a quarter of what the two
// cover, or a handful of pixels whatever their size: presenting one more
// rectangle costs about as much as a few hundred pixels.
bool CheapToMerge(const Rect& a, const Rect& b) {
  constexpr int64_t kPixelsPerRectangle = 256;
  return WasteOfMerging(a, b) <= (a.Area() + b.Area()) / 4 + kPixelsPerRectangle;
}

}  // namespace

void DamageRegion::Add(const Rect& added) {
  if (added.Empty()) return;
  // Draws come close together: most fall inside the rectangle the one
  // before went into.
  if (count_ > 0 && rects_[count_ - 1].Contains(added)) return;
  Rect area = added;
  // Merge with whatever is cheap to merge with, again with the grown box,
  // until nothing is; drop what the box covers.
  for (bool merged = true; merged;) {
    merged = false;
    for (int i = 0; i < count_; ++i) {
      if (rects_[i].Contains(area)) return;
      if (area.Contains(rects_[i]) || CheapToMerge(rects_[i], area)) {
        area.Include(rects_[i]);
        RemoveAt(i);
        merged = true;
        break;
      }
    }
  }
  if (count_ == kMaxRects) {
    // Full: merge the pair, the new rectangle included, that wastes least.
    int64_t leastWaste = std::numeric_limits<int64_t>::max();
    int first = -1, second = -1;  // second == -1: with the new rectangle
    for (int i = 0; i < count_; ++i) {
      if (const int64_t waste = WasteOfMerging(rects_[i], area); waste < leastWaste) {
        leastWaste = waste;
        first = i;
        second = -1;
      }
      for (int j = i + 1; j < count_; ++j) {
        if (const int64_t waste = WasteOfMerging(rects_[i], rects_[j]); waste < leastWaste) {
          leastWaste = waste;
          first = i;
          second = j;
        }
      }
    }
    if (second < 0) {
      area.Include(rects_[first]);
      RemoveAt(first);
    } else {
      Rect box = rects_[first];
      box.Include(rects_[second]);
      RemoveAt(second);  // the later index first: RemoveAt moves the last one in
      RemoveAt(first);
      Add(box);
    }
    Add(area);  // the merged box may now be cheap to merge with others
    return;
  }
  rects_[count_++] = area;
}

Rect DamageRegion::Bounds() const {
  Rect box;
  for (const Rect& area : Rects()) box.Include(area);
  return box;
}

bool DamageRegion::Contains(int x, int y) const {
  return std::any_of(Rects().begin(), Rects().end(),
                     [=](const Rect& area) { return area.Contains(x, y); });
}

DamageRegion DamageRegion::ClippedTo(const Rect& clip) const {
  DamageRegion clipped;
  for (const Rect& area : Rects()) clipped.Add(area.Intersection(clip));
  return clipped;
}

}  // namespace platform
