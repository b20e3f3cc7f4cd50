/*
 * Checks how a DamageRegion gathers rectangles: which it merges, which it keeps apart, and that no
 * pixel is lost when its list is full or clipped. Most tests add rectangles, then hand the region
 * and the list it must cover to ExpectCovers, which looks at them pixel by pixel. That check
 * allows extra pixels inside the common box, so tests about merging also pin exact rectangles or
 * single points. Right and bottom edges lie outside a rectangle.
 */
#include "core/damage_region.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// Every pixel added is in the region, and the region holds at most
// kMaxRects rectangles, each inside the box of what was added.
void ExpectCovers(const DamageRegion& region, const std::vector<Rect>& added) {
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_LE(region.Rects().size(), static_cast<std::size_t>(DamageRegion::kMaxRects));
  Rect box;
  for (const Rect& area : added) {
    box.Include(area);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) ASSERT_TRUE(region.Contains(x, y)) << x << "," << y;
  }
  for (const Rect& area : region.Rects()) {
    EXPECT_FALSE(area.Empty());
    EXPECT_TRUE(box.Contains(area));
  }
}

// Sums the rectangles one by one, so a pixel held by two of them counts twice.
int64_t AreaOf(const DamageRegion& region) {
  int64_t area = 0;
  for (const Rect& rect : region.Rects()) area += rect.Area();
  return area;
}

TEST(DamageRegion, EmptyRectanglesAddNothing) {
  DamageRegion region;
  region.Add(Rect{});
  // No width but a height of 4: it must not stretch the bounds either.
  region.Add(Rect{5, 5, 5, 9});
  EXPECT_TRUE(region.Empty());
  EXPECT_TRUE(region.Bounds().Empty());
}

struct MergeCase {
  const char* what;
  std::vector<Rect> added;
  std::vector<Rect> expected;
};

class DamageRegionMerges : public testing::TestWithParam<MergeCase> {};

TEST_P(DamageRegionMerges, AsCheaply) {
  DamageRegion region;
  for (const Rect& area : GetParam().added) region.Add(area);
  ExpectCovers(region, GetParam().added);
  const std::vector<Rect> held(region.Rects().begin(), region.Rects().end());
  // Equal counts plus each expected rectangle found mean an exact match, in whatever order the
  // region holds them.
  EXPECT_EQ(held.size(), GetParam().expected.size());
  for (const Rect& area : GetParam().expected) {
    EXPECT_NE(std::find(held.begin(), held.end(), area), held.end())
        << area.left << "," << area.top << "," << area.right << "," << area.bottom;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageRegionMerges,
    testing::Values(
        MergeCase{"a rectangle inside one held", {{0, 0, 50, 50}, {10, 10, 20, 20}}, {{0, 0, 50, 50}}},
        MergeCase{"one covering those held", {{10, 10, 20, 20}, {30, 30, 40, 40}, {0, 0, 50, 50}},
                  {{0, 0, 50, 50}}},
        MergeCase{"rows of a disc become its box",
                  {{20, 0, 30, 1}, {15, 1, 35, 2}, {10, 2, 40, 3}, {10, 3, 40, 4}, {15, 4, 35, 5}},
                  {{10, 0, 40, 5}}},
        MergeCase{"far apart stay apart", {{0, 0, 50, 50}, {900, 700, 950, 750}},
                  {{0, 0, 50, 50}, {900, 700, 950, 750}}},
        MergeCase{"neighbours side by side merge", {{0, 0, 50, 50}, {50, 0, 100, 50}}, {{0, 0, 100, 50}}},
        MergeCase{"a merged box takes in another it now reaches",
                  {{0, 0, 40, 40}, {100, 0, 140, 40}, {40, 0, 100, 40}}, {{0, 0, 140, 40}}},
        MergeCase{"tiny marks close by merge even diagonally", {{0, 0, 4, 4}, {6, 6, 10, 10}},
                  {{0, 0, 10, 10}}}),
    [](const testing::TestParamInfo<MergeCase>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        // gtest takes only letters, digits and underscores in a test name, and names must differ
        // within the suite. The cast is needed because isalnum is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(DamageRegion, AFullListMergesThePairThatWastesLeast) {
  // A row of squares 100 pixels apart, then one more: the two closest
  // (the last two, 40 apart) become one box.
  DamageRegion region;
  std::vector<Rect> added;
  for (int i = 0; i < DamageRegion::kMaxRects; ++i) added.push_back({i * 100, 0, i * 100 + 10, 10});
  // Boxing the squares at 700 and 740 gives 50 x 10 = 500 pixels, 200 of them added, so 300 are
  // wasted; two squares 100 apart would waste 1100 - 200 = 900.
  added.push_back({740, 0, 750, 10});
  for (const Rect& area : added) region.Add(area);
  ExpectCovers(region, added);
  EXPECT_EQ(region.Rects().size(), static_cast<std::size_t>(DamageRegion::kMaxRects));
  EXPECT_TRUE(region.Contains(705, 5)) << "the gap between 700 and 740 was merged";
  EXPECT_FALSE(region.Contains(650, 5));
}

TEST(DamageRegion, ManyScatteredMarksStayBoundedAndCovered) {
  // Marks along a ring, as a frame of trails draws them.
  DamageRegion region;
  std::vector<Rect> added;
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    // Unsigned wrap-around with a fixed seed gives the same marks on every run.
    seed = seed * 1103515245u + 12345u;
    const int angle = static_cast<int>(seed >> 8) % 360;
    const int x = 400 + (angle < 180 ? angle : 360 - angle) * 2 - 180;
    const int y = 300 + ((angle * 7) % 120) - 60;
    const int size = 2 + static_cast<int>(seed >> 24) % 12;
    added.push_back({x, y, x + size, y + size});
    region.Add(added.back());
  }
  ExpectCovers(region, added);
  // Overlaps count twice here, so this also limits how much the rectangles may overlap.
  EXPECT_LE(AreaOf(region), region.Bounds().Area());
}

TEST(DamageRegion, ClippedToABox) {
  DamageRegion region;
  region.Add(Rect{-10, -10, 20, 20});
  region.Add(Rect{500, 500, 900, 700});
  const DamageRegion clipped = region.ClippedTo(Rect{0, 0, 800, 600});
  ExpectCovers(clipped, {{0, 0, 20, 20}, {500, 500, 800, 600}});
  // The bounds span both clipped pieces, though the space between them is not damaged.
  EXPECT_EQ(clipped.Bounds(), (Rect{0, 0, 800, 600}));
  EXPECT_FALSE(clipped.Contains(-1, 0));
  // Inside the second rectangle before clipping; x = 800 is the first column outside the box.
  EXPECT_FALSE(clipped.Contains(800, 550));
}

}  // namespace
}  // namespace platform
