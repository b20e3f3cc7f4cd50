/*
 * Checks a seeded random generator's integer and real draws for range, spread and repeatability,
 * and its raw 32-bit output against known values. Each test builds its own generators from fixed
 * seeds, so the tests share no state and the statistical checks see the same draws on every run.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

using platform::Random;

TEST(Random, IntegersCoverTheWholeInclusiveRangeInEitherOrder) {
  struct Case {
    int32_t lo, hi;
  };
  // Reversed bounds must give the same range, and 7..7 a range of one value. The widest,
  // 500..2000, has 1501 values, so 200000 draws reach each about 133 times.
  for (const Case& c : {Case{-20, 20}, Case{20, -20}, Case{500, 2000}, Case{-1, 1}, Case{7, 7}}) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    Random random(42);
    const int32_t low = std::min(c.lo, c.hi), high = std::max(c.lo, c.hi);
    std::set<int32_t> seen;
    for (int i = 0; i < 200000; ++i) {
      const int32_t value = random.Int(c.lo, c.hi);
      ASSERT_GE(value, low);
      ASSERT_LE(value, high);
      seen.insert(value);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(high - low + 1)) << "every value is reached";
  }
}

TEST(Random, ExtremeIntegerBoundsDoNotOverflow) {
  Random random(1);
  bool negative = false, positive = false;
  for (int i = 0; i < 1000; ++i) {
    // This range holds 2^32 values, so a width computed as hi - lo + 1 in 32 bits would wrap to 0.
    const int32_t value = random.Int(INT32_MIN, INT32_MAX);
    negative |= value < 0;
    positive |= value > 0;
    const int32_t top = random.Int(INT32_MAX - 1, INT32_MAX);
    ASSERT_GE(top, INT32_MAX - 1);
  }
  EXPECT_TRUE(negative && positive);
}

TEST(Random, IntegersAreUniform) {
  Random random(3);
  int counts[13] = {};
  const int draws = 130000;
  for (int i = 0; i < draws; ++i) ++counts[random.Int(-6, 6) + 6];
  // Each bucket expects 10000 draws; the margin of 1000 is about ten standard deviations.
  for (int count : counts) EXPECT_NEAR(count, draws / 13, draws / 13 / 10);
}

TEST(Random, RealsStayInTheHalfOpenRange) {
  Random random(7);
  double lowest = 10, highest = -10;
  for (int i = 0; i < 200000; ++i) {
    const double value = random.Real(-3.0, 3.0);
    ASSERT_GE(value, -3.0);
    ASSERT_LT(value, 3.0);
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    const float single = random.Single(0.5f, 3.0f);
    ASSERT_GE(single, 0.5f);
    ASSERT_LT(single, 3.0f);
  }
  // The outer 0.01 of a range 6 wide expects about 333 of the 200000 draws.
  EXPECT_LT(lowest, -2.99);
  EXPECT_GT(highest, 2.99);
}

TEST(Random, SingleNeverRoundsUpToItsUpperBound) {
  // A range so narrow that most doubles inside it round to the bound.
  Random random(11);
  const float hi = 1.0f;
  // The float just below hi, so lo is the only value the half-open range allows.
  const float lo = std::nextafter(hi, 0.0f);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(random.Single(lo, hi), lo);
  for (int i = 0; i < 1000; ++i) ASSERT_LT(random.Real(1.0, std::nextafter(1.0, 2.0)), std::nextafter(1.0, 2.0));
}

TEST(Random, TheSameSeedGivesTheSameSequence) {
  Random a(123), b(999);
  b.Seed(123);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Int(0, 1000000), b.Int(0, 1000000));
  Random c(124);
  int same = 0;
  for (int i = 0; i < 1000; ++i) same += a.Int(0, 1000000) == c.Int(0, 1000000);
  EXPECT_LT(same, 5) << "another seed gives another sequence";
}

TEST(Random, MatchesThePublishedGenerator) {
  // The first outputs of PCG32 seeded with state 42 on stream 54, as the
  // algorithm's reference demo prints them.
  Random random(42);
  // The constructor takes only a seed, so these values also pin the stream it selects.
  for (uint32_t expected : {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu}) {
    EXPECT_EQ(random.NextU32(), expected);
  }
}
