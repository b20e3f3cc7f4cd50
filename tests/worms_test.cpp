// The worm painter's logic, with a simulated clock, scripted keys and a
// seeded generator.
#include "worms/worms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/portable_math.h"
#include "support/test_support.h"

using namespace platform;
using worms::typ_posWorm;
using worms::Worms;

namespace {

using platform::testing::RecordingRenderer;

// Counts the sleeps, to tell the frame budget's sleep from the pacing's.
class CountingClock : public ManualClock {
 public:
  using ManualClock::ManualClock;
  // Only positive delays are recorded, so an empty list means that no time was slept away, even if
  // Delay was called with 0 or less.
  void Delay(int32_t ms) override {
    if (ms > 0) sleeps.push_back(ms);
    ManualClock::Delay(ms);
  }
  // In the order requested. A frame within its budget adds two entries, the budget's sleep and
  // then the pacing's, which the tests rely on when they pick entries by index.
  std::vector<int32_t> sleeps;
};

// Members are built in the order declared below, so clock, keys, random and renderer must stay
// above graphics and painter, whose constructors take them.
class WormsTest : public ::testing::Test {
 protected:
  WormsTest() : clock(7000), renderer(1024, 768, &clock), graphics(renderer, clock), painter(graphics, clock, keys, random) {}

  // Moves the generator on until its next turn step is `step`.
  void NextTurnStepWillBe(int32_t step) {
    // The draw is tried on a copy, so the real generator still has the wanted value ahead when
    // this returns. That holds only while the turn step is the first number Update draws.
    for (;;) {
      Random probe = random;
      if (probe.Int(-1, 1) == step) return;
      random.NextU32();
    }
  }
  typ_posWorm Step(typ_posWorm w, int32_t turn = 0) {
    NextTurnStepWillBe(turn);
    painter.Update(w);
    return w;
  }

  CountingClock clock;
  ScriptedKeyboard keys;
  Random random;
  RecordingRenderer renderer;
  Graphics graphics;
  Worms painter;
};

}  // namespace

TEST_F(WormsTest, StartsWithSixSeededWormsAndFaintAdditiveDrawing) {
  // The draws below must keep the painter's order, x, y, dir, drs, col for one worm after another;
  // one draw more or less shifts all that follow.
  Random expected(7000);  // seeded with the clock
  ASSERT_EQ(painter.wormList.Count(), 6u);
  for (auto walk = painter.wormList.ObjectEnumerator(); walk.HasNext();) {
    const typ_posWorm* w = walk.NextObject();
    EXPECT_EQ(w->x, float(expected.Int(0, 1024)));
    EXPECT_EQ(w->y, float(expected.Int(0, 768)));
    EXPECT_EQ(w->dir, expected.Int(0, 360));
    EXPECT_EQ(w->drs, expected.Int(-6, 6));
    EXPECT_EQ(w->col, expected.Int(0, 764));
  }
  EXPECT_EQ(graphics.State().alpha, 25);
  EXPECT_EQ(graphics.State().blend, kLightBlend);
}

TEST_F(WormsTest, TheColourCyclesRedGreenBlue) {
  struct Case {
    int32_t col, r, g, b;
  };
  // The cycle has three legs of 255 steps, each fading one channel into the next. For 509, the
  // second leg is at 509 - 255 = 254, so green is 255 - 254 = 1 and blue 254. After 764 comes 0
  // again, pure red.
  for (const Case& c : {Case{0, 255, 0, 0}, Case{254, 1, 254, 0}, Case{255, 0, 255, 0},
                        Case{509, 0, 1, 254}, Case{510, 0, 0, 255}, Case{764, 254, 0, 1}}) {
    painter.PaintColour(c.col);
    EXPECT_EQ((std::vector<int32_t>{painter.paintR, painter.paintG, painter.paintB}),
              (std::vector<int32_t>{c.r, c.g, c.b}))
        << c.col;
  }
}

TEST_F(WormsTest, OneStepOfAWorm) {
  struct Case {
    const char* name;
    typ_posWorm before;
    int32_t turn;
    typ_posWorm after;  // x and y compared to within float rounding
  };
  // The turn rate changes before the heading: rate 6 with step 1 gives 7, which wraps to -6, and
  // heading 10 becomes 4. A worm past an edge is put on the opposite border without its overshoot:
  // 1023.5 + 1 = 1024.5 becomes 0, not 0.5.
  const Case cases[] = {
      {"colour wraps to pure red", {500, 400, 0, 0, 764}, 0, {500, 401, 0, 0, 0}},
      {"turn rate wraps from 6 to -6", {500, 400, 10, 6, 0}, 1, {0, 0, 4, -6, 1}},
      {"turn rate wraps from -6 to 6", {500, 400, 10, -6, 0}, -1, {0, 0, 16, 6, 1}},
      {"heading wraps past 360", {500, 400, 357, 5, 0}, 0, {0, 0, 2, 5, 1}},
      {"heading wraps below 0", {500, 400, 3, -5, 0}, 0, {0, 0, 358, -5, 1}},
      {"off the left edge", {0.4f, 400, 270, 0, 0}, 0, {1024, 400, 270, 0, 1}},
      {"off the top edge", {500, 0.5f, 180, 0, 0}, 0, {500, 768, 180, 0, 1}},
      {"off the right edge", {1023.5f, 400, 90, 0, 0}, 0, {0, 400, 90, 0, 1}},
      {"off the bottom edge", {500, 767.5f, 0, 0, 0}, 0, {500, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const typ_posWorm w = Step(c.before, c.turn);
    EXPECT_EQ(w.col, c.after.col);
    EXPECT_EQ(w.drs, c.after.drs);
    EXPECT_EQ(w.dir, c.after.dir);
    // A row with both x and y at 0 leaves the position unchecked; a row with just one of them 0,
    // as at the right and bottom edges, is still compared.
    if (c.after.x != 0 || c.after.y != 0) {
      EXPECT_NEAR(w.x, c.after.x, 1e-3);
      EXPECT_NEAR(w.y, c.after.y, 1e-3);
    }
  }
  painter.PaintColour(0);
  EXPECT_EQ(painter.paintR, 255);
}

TEST_F(WormsTest, EdgePositionsExactlyOnTheBorderStay) {
  // Heading 90 moves right by sin 90 = 1 and down by cos 90, a tiny bit off 0.
  typ_posWorm w{1023.0f, 768.0f, 90, 0, 0};
  // Only a position strictly past the border wraps: 1023 + 1 = 1024 is kept, so 0 and 1024 are two
  // distinct places.
  w = Step(w);
  EXPECT_EQ(w.x, 1024.0f) << "exactly 1024 stays";
  typ_posWorm left{1.0f, 300.0f, 270, 0, 0};
  left = Step(left);
  EXPECT_EQ(left.x, 0.0f) << "exactly 0 stays";
  typ_posWorm down{500.0f, 767.0f, 0, 0, 0};
  down = Step(down);
  EXPECT_EQ(down.y, 768.0f) << "exactly 768 stays";
}

TEST_F(WormsTest, PositionsAreSummedInDoubleAndStoredInSingle) {
  typ_posWorm w{100.0f, 100.0f, 30, 0, 0};
  w = Step(w);
  // Compared exactly, since the sum is rounded once, on storing. Rounding the sine to float before
  // adding could change the last bit.
  EXPECT_EQ(w.x, static_cast<float>(100.0 + SineOfDegrees(30)));
  EXPECT_EQ(w.y, static_cast<float>(100.0 + CosineOfDegrees(30)));
}

TEST_F(WormsTest, EachFrameDrawsSixDiscsAndIsPaced) {
  for (int frame = 0; frame < 9; ++frame) ASSERT_TRUE(painter.Frame());
  ASSERT_EQ(renderer.ovals.size(), 54u);
  for (const auto& oval : renderer.ovals) {
    EXPECT_EQ(oval.w, 50.0f);
    EXPECT_EQ(oval.h, 50.0f);
    EXPECT_EQ(oval.state.alpha, 25);
  }
  std::vector<int32_t> spacings;
  for (std::size_t i = 1; i < renderer.presentedAt.size(); ++i) {
    spacings.push_back(MillisSince(renderer.presentedAt[i], renderer.presentedAt[i - 1]));
  }
  // Nine presents give eight gaps. They fall on sixtieths of a second rounded up to whole
  // milliseconds: 16.7, 33.3 and 50 become 17, 34 and 50, hence 17, 17, 16 and no drift.
  EXPECT_EQ(spacings, (std::vector<int32_t>{17, 17, 16, 17, 17, 16, 17, 17}));
  // Each frame sleeps out its 10 ms budget, then the pacing sleeps the rest.
  EXPECT_EQ(clock.sleeps[0], 10);
}

TEST_F(WormsTest, ASlowFrameSkipsTheBudgetSleep) {
  class SlowRenderer : public SoftwareRenderer {
   public:
    SlowRenderer(ManualClock& c) : SoftwareRenderer(1024, 768), clock(c) {}
    void DrawOval(float x, float y, float w, float h, const DrawState& s) override {
      clock.Advance(3);  // six ovals: 18 ms
      SoftwareRenderer::DrawOval(x, y, w, h, s);
    }
    // A reference, so that drawing moves the same clock that slowGraphics and slowPainter read.
    ManualClock& clock;
  } slow(clock);
  Graphics slowGraphics(slow, clock);
  Worms slowPainter(slowGraphics, clock, keys, random);
  // Drops whatever was recorded during construction, leaving only this one frame's sleeps.
  clock.sleeps.clear();
  slowPainter.Frame();
  EXPECT_TRUE(clock.sleeps.empty()) << "18 ms is past both the budget and the pacing target";
}

TEST_F(WormsTest, EscapeDownEndsBeforeDrawing) {
  // The second argument tells an auto-repeat from a real press; false is a real press.
  keys.Pressed(kKeyEscape, false);
  EXPECT_FALSE(painter.Frame());
  EXPECT_TRUE(renderer.ovals.empty());
  EXPECT_TRUE(renderer.presentedAt.empty());
}

TEST_F(WormsTest, EscapeHeldFromBeforeTheStartIsIgnoredUntilPressedAgain) {
  const int held[] = {kKeyEscape};
  // The key must be reported as held before its repeat arrives. The repeat then does not end the
  // run, the release lifts the hold, and only the new press makes Frame return false.
  keys.FocusGained(held);
  keys.Pressed(kKeyEscape, true);
  EXPECT_TRUE(painter.Frame());
  keys.Released(kKeyEscape);
  EXPECT_TRUE(painter.Frame());
  keys.Pressed(kKeyEscape, false);
  EXPECT_FALSE(painter.Frame());
}

TEST_F(WormsTest, OddAndEvenFramesPaintTwoSeparatePictures) {
  // What frames 2 and 4 drew, drawn alone on a black screen.
  for (int frame = 1; frame <= 4; ++frame) ASSERT_TRUE(painter.Frame());
  // This renderer never presents, so its picture is read from Back, while the painter's is read
  // from Front after frame 4.
  SoftwareRenderer expected(1024, 768);
  for (int frame : {2, 4}) {
    for (int i = 0; i < 6; ++i) {
      // Six ovals a frame, frames counted from 1: frame 2 has entries 6 to 11, frame 4 has 18 to
      // 23.
      const auto& oval = renderer.ovals[(frame - 1) * 6 + i];
      expected.DrawOval(oval.x, oval.y, oval.w, oval.h, oval.state);
    }
  }
  // Frame 4 is on screen: the front buffer.
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      ASSERT_EQ(renderer.Front().Pixel(x, y), expected.Back().Pixel(x, y)) << x << "," << y;
}

TEST_F(WormsTest, BudgetAndPacingHoldAcrossTheClockWrap) {
  // Both starts lie 256 ms before a boundary, the sign bit and the wrap to 0. Sixty frames take
  // about 1000 ms, so each run crosses its boundary near the sixteenth frame.
  for (Millis start : {0x7FFFFF00u, 0xFFFFFF00u}) {
    SCOPED_TRACE(start);
    CountingClock wrapClock(start);
    RecordingRenderer wrapRenderer(1024, 768, &wrapClock);
    Graphics wrapGraphics(wrapRenderer, wrapClock);
    Worms wrapPainter(wrapGraphics, wrapClock, keys, random);
    for (int frame = 0; frame < 60; ++frame) ASSERT_TRUE(wrapPainter.Frame());
    for (std::size_t i = 1; i < wrapRenderer.presentedAt.size(); ++i) {
      const int32_t spacing = MillisSince(wrapRenderer.presentedAt[i], wrapRenderer.presentedAt[i - 1]);
      ASSERT_TRUE(spacing == 16 || spacing == 17) << spacing;
    }
    // Even entries are budget sleeps, odd ones the 6 or 7 ms of pacing left.
    for (std::size_t i = 0; i < wrapClock.sleeps.size(); i += 2) ASSERT_EQ(wrapClock.sleeps[i], 10);
  }
}
