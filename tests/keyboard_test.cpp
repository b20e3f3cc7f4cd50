#include "keyboard.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(KeyState, HitCountsPressesSinceTheLastQuery) {
  KeyState keys;
  keys.Press(kKeyEscape);
  keys.Press(kKeyEscape, /*repeat=*/true);
  keys.Press(kKeyEscape, /*repeat=*/true);
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 1) << "held-key repeats are not presses";
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 0) << "the query resets the count";
  keys.Release(kKeyEscape);
  keys.Press(kKeyEscape);
  keys.Release(kKeyEscape);
  keys.Press(kKeyEscape);
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 2);
  EXPECT_EQ(keys.KeyHit('A'), 0) << "other keys are counted apart";
}

TEST(KeyState, DownFollowsTheKeyWithoutResetting) {
  KeyState keys;
  EXPECT_FALSE(keys.KeyDown(kKeyEscape));
  keys.Press(kKeyEscape);
  EXPECT_TRUE(keys.KeyDown(kKeyEscape));
  EXPECT_TRUE(keys.KeyDown(kKeyEscape));
  keys.Release(kKeyEscape);
  EXPECT_FALSE(keys.KeyDown(kKeyEscape));
  // A tap between two queries is not seen by KeyDown.
  keys.Press(kKeyEscape);
  keys.Release(kKeyEscape);
  EXPECT_FALSE(keys.KeyDown(kKeyEscape));
}

TEST(KeyState, LosingTheFocusForgetsUntestedPresses) {
  KeyState keys;
  keys.Press(kKeyEscape);
  keys.FocusLost();
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 0);
  EXPECT_FALSE(keys.KeyDown(kKeyEscape));
  keys.Press(kKeyEscape);
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 1) << "presses after the focus returns count";
}

TEST(KeyState, AKeyHeldAtOpenCountsOnlyAfterItsRelease) {
  KeyState keys;
  keys.IgnoreUntilReleased(kKeyEscape);
  EXPECT_FALSE(keys.KeyDown(kKeyEscape));
  keys.Press(kKeyEscape);  // the keyboard's repeat, or a stale event
  EXPECT_FALSE(keys.KeyDown(kKeyEscape));
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 0);
  keys.Release(kKeyEscape);
  keys.Press(kKeyEscape);
  EXPECT_TRUE(keys.KeyDown(kKeyEscape));
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 1);
}

TEST(KeyState, CodesOutsideTheTableAreHarmless) {
  KeyState keys;
  for (int key : {-1, kKeyCount, 100000}) {
    keys.Press(key);
    keys.Release(key);
    EXPECT_EQ(keys.KeyHit(key), 0);
    EXPECT_FALSE(keys.KeyDown(key));
  }
}
