// The swirl program's logic, driven by a simulated clock, scripted keys and
// a seeded generator.
#include "swirl/swirl.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"

using namespace platform;
using swirl::Swirl;
using swirl::TT;
using swirl::tp;

namespace {

using platform::testing::RecordingRenderer;

// The members are built in the order they are declared, so the clock, keys, random and renderer
// exist before graphics and swirl, which are built from them; moving swirl up would hand it
// unbuilt objects.
class SwirlTest : public ::testing::Test {
 protected:
  SwirlTest() : clock(5000), graphics(renderer, clock), swirl(graphics, clock, keys, random) {}

  // The draws of the generator that the next Newacs will make.
  struct Scheme {
    int32_t step, r, g, b;
  };
  // Works on a copy of the generator, so a test learns the coming scheme without using up its
  // draws. Call it before the scheme is made, and keep the draws in this order, or the prediction
  // no longer matches.
  Scheme NextScheme() {
    Random copy = random;
    Scheme scheme{};
    // Steps from -2 to 2 are drawn again, and each rejected draw shifts the colours that follow,
    // so the range has to match the swirl's own.
    do scheme.step = copy.Int(-10, 10);
    while (scheme.step >= -2 && scheme.step <= 2);
    scheme.r = copy.Int(1, 255);
    scheme.g = copy.Int(1, 255);
    scheme.b = copy.Int(1, 255);
    return scheme;
  }
  void SetRamp(int32_t step, int32_t r, int32_t g, int32_t b) {
    swirl.colourStep = step;
    swirl.curR = r;
    swirl.curG = g;
    swirl.curB = b;
  }
  void AddParticles(int count) {
    for (int i = 0; i < count; ++i) tp::Create(swirl, 250.0f + i, 300.0f);
  }

  ManualClock clock;
  ScriptedKeyboard keys;
  Random random;
  RecordingRenderer renderer{800, 600};
  Graphics graphics;
  Swirl swirl;
};

}  // namespace

TEST_F(SwirlTest, StartsUpAsDescribed) {
  EXPECT_EQ(swirl.emitX, 200);
  EXPECT_EQ(swirl.emitY, 300);
  EXPECT_EQ(swirl.lastMove, 5000u);
  EXPECT_EQ(swirl.lastShuffle, 5000u);
  EXPECT_GE(swirl.life, 500);
  EXPECT_LE(swirl.life, 2000);
  Random seeded(5000);  // the seed is the clock
  EXPECT_EQ(swirl.life, seeded.Int(500, 2000));
  EXPECT_EQ(swirl.frameTimer.PeriodMs(), 16);
  EXPECT_TRUE(swirl.tpList.IsEmpty());
  EXPECT_EQ(swirl.colourStep, -5);
}

TEST_F(SwirlTest, TheBallIsAWhiteDiscOnOpaqueBlack) {
  const char* rows[8] = {"..####..", ".######.", ".######.", "########",
                         "########", ".######.", ".######.", "..####.."};
  const Pixmap& pixels = swirl.ball.Frame(0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixels.ReadPixel(x, y), rows[y][x] == '#' ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
  EXPECT_EQ(swirl.ball.HandleX(), 4.0f);
  EXPECT_EQ(swirl.ball.HandleY(), 4.0f);
}

TEST_F(SwirlTest, BitsAndAngleTables) {
  EXPECT_EQ(swirl::BitOf(0x3C, 2), 1);
  EXPECT_EQ(swirl::BitOf(0x3C, 1), 0);
  EXPECT_EQ(swirl::BitOf(0x80, 7), 1);
  EXPECT_EQ(swirl.SinAt(-1), swirl.sinTable[359]);
  EXPECT_EQ(swirl.CosAt(720), swirl.cosTable[0]);
  EXPECT_EQ(swirl.SinAt(-360), swirl.sinTable[0]);
  // INT32_MIN cannot be negated in 32 bits, so the remainder comes first: INT32_MIN % 360 is -128,
  // and adding 360 gives index 232.
  EXPECT_EQ(swirl.SinAt(INT32_MIN), swirl.sinTable[(INT32_MIN % 360 + 360) % 360]);
  EXPECT_EQ(swirl.sinTable[90], 1.0f);
  EXPECT_EQ(swirl.cosTable[180], -1.0f);
}

TEST_F(SwirlTest, TheColourRampAdvancesAsTable) {
  struct Case {
    const char* name;
    int32_t step, r, g, b;
    int32_t wantR, wantG, wantB;  // -1000: a new random scheme
  };
  // Red moves first; when it leaves 0 to 255 the step also goes to green, and from there to blue.
  // So 250 + 7 = 257 lets green go from 100 to 107 while blue waits, and the 257 is kept
  // unclamped. When blue leaves the range too, as 253 + 4 = 257 or 1 - 3 = -2 does, a whole new
  // scheme is drawn.
  const Case cases[] = {
      {"red overshoots and green starts", 7, 250, 100, 100, 257, 107, 100},
      {"green and blue pass 255: new scheme", 4, 255, 255, 253, -1000, 0, 0},
      {"going down, blue passes 0: new scheme", -3, 0, 0, 1, -1000, 0, 0},
      {"the first particle of a run", -5, 0, 0, 0, -1000, 0, 0},
      {"going down, only red moves", -6, 100, 50, 50, 94, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRamp(c.step, c.r, c.g, c.b);
    // Taken before Create, which may use up these draws; the rows that expect no new scheme ignore
    // it.
    const Scheme fresh = NextScheme();
    tp::Create(swirl, 250, 300);
    const tp* born = swirl.tpList.Last();
    if (c.wantR == -1000) {
      EXPECT_EQ(swirl.colourStep, fresh.step);
      EXPECT_TRUE(swirl.colourStep < -2 || swirl.colourStep > 2);
      EXPECT_EQ((std::vector<int32_t>{swirl.curR, swirl.curG, swirl.curB}),
                (std::vector<int32_t>{fresh.r, fresh.g, fresh.b}));
    } else {
      EXPECT_EQ(swirl.colourStep, c.step);
      EXPECT_EQ((std::vector<int32_t>{swirl.curR, swirl.curG, swirl.curB}),
                (std::vector<int32_t>{c.wantR, c.wantG, c.wantB}));
    }
    EXPECT_EQ((std::vector<int32_t>{born->r, born->g, born->b}),
              (std::vector<int32_t>{swirl.curR, swirl.curG, swirl.curB}))
        << "the particle takes the colour after the step";
  }
}

TEST_F(SwirlTest, NewParticlesStartOnTheEmitter) {
  tp::Create(swirl, 237.0f, 311.0f);
  const tp* p = swirl.tpList.Last();
  // The radius is the horizontal distance to x 400, the middle of the window: 400 - 237 = 163. The
  // y of 311 has no part in it.
  EXPECT_EQ(p->dist, 163);
  EXPECT_EQ(p->ang, 0);
  EXPECT_EQ(p->ttl, swirl.life);
  EXPECT_EQ(p->al, 1.0f);
  tp::Create(swirl, 399.5f, 311.0f);
  EXPECT_EQ(swirl.tpList.Last()->dist, 0) << "0.5 truncates toward zero";
}

// Each turn advances the full 100 ms interval, so each call moves the emitter and adds one
// particle, and nothing here removes any. The minima and maxima show that the emitter also reaches
// all four edges, not just that it stays inside.
TEST_F(SwirlTest, TheEmitterStaysInItsBox) {
  int minX = 1000, maxX = 0, minY = 1000, maxY = 0;
  for (int i = 0; i < 5000; ++i) {
    clock.Advance(100);
    swirl.MoveEmitterAndSpawn();
    ASSERT_GE(swirl.emitX, 200);
    ASSERT_LE(swirl.emitX, 300);
    ASSERT_GE(swirl.emitY, 250);
    ASSERT_LE(swirl.emitY, 350);
    minX = std::min(minX, swirl.emitX);
    maxX = std::max(maxX, swirl.emitX);
    minY = std::min(minY, swirl.emitY);
    maxY = std::max(maxY, swirl.emitY);
    const tp* p = swirl.tpList.Last();
    ASSERT_EQ(p->x, float(swirl.emitX));
    ASSERT_EQ(p->y, float(swirl.emitY));
  }
  EXPECT_EQ(swirl.tpList.Count(), 5000u);
  EXPECT_EQ(minX, 200);
  EXPECT_EQ(maxX, 300);
  EXPECT_EQ(minY, 250);
  EXPECT_EQ(maxY, 350);
}

TEST_F(SwirlTest, ALateFrameSpawnsOneParticleAndRestartsTheInterval) {
  clock.Advance(99);
  swirl.MoveEmitterAndSpawn();
  EXPECT_EQ(swirl.tpList.Count(), 0u);
  clock.Advance(151);  // 250 ms since the last move
  swirl.MoveEmitterAndSpawn();
  swirl.MoveEmitterAndSpawn();
  EXPECT_EQ(swirl.tpList.Count(), 1u);
  EXPECT_EQ(swirl.lastMove, 5250u);
  // 5349 is 99 ms after the late frame and 5350 is 100, which is enough. Had the interval kept its
  // old grid of 5100, 5200, 5300, a particle would have come at 5349 already.
  clock.Advance(99);
  swirl.MoveEmitterAndSpawn();
  EXPECT_EQ(swirl.tpList.Count(), 1u) << "the next spawn counts from the late frame";
  clock.Advance(1);
  swirl.MoveEmitterAndSpawn();
  EXPECT_EQ(swirl.tpList.Count(), 2u);
}

TEST_F(SwirlTest, MotionIsShuffledEvery2500Ms) {
  clock.Advance(2499);
  swirl.ShuffleMotion();
  EXPECT_EQ(swirl.tiltSpeed, 1.0f);
  EXPECT_EQ(swirl.angStep, 1.0f);
  // Copied just before the call that shuffles, so it repeats that call's two draws in their order:
  // tiltSpeed, then angStep.
  Random expected = random;
  clock.Advance(1);
  swirl.ShuffleMotion();
  EXPECT_EQ(swirl.tiltSpeed, expected.Single(-3.0f, 3.0f));
  EXPECT_EQ(swirl.angStep, expected.Single(0.5f, 3.0f));
  EXPECT_EQ(swirl.lastShuffle, 7500u);
}

TEST_F(SwirlTest, TheTiltWrapsWithTheSignOfTheRemainder) {
  struct Case {
    int32_t tilt;
    float speed;
    int32_t want;
  };
  // The sum is cut toward zero before the remainder is taken: -358 - 2.5 = -360.5 becomes -360 and
  // then 0. A negative tilt stays negative, so -10 - 2.9 ends at -12, not at 348.
  for (const Case& c : {Case{-358, -2.5f, 0}, Case{359, 1.0f, 0}, Case{358, 2.9f, 0},
                        Case{0, -0.5f, 0}, Case{-10, -2.9f, -12}, Case{100, 2.5f, 102}}) {
    swirl.tilt = c.tilt;
    swirl.tiltSpeed = c.speed;
    swirl.AdvanceTilt();
    EXPECT_EQ(swirl.tilt, c.want) << c.tilt << " + " << c.speed;
  }
}

TEST_F(SwirlTest, TheBackgroundIsAThirdOfTheRampClamped) {
  // The third is taken before the clamp: 262 / 3 = 87, where clamping to 255 first would give 85.
  // -7 / 3 is -2 and is raised to 0.
  SetRamp(5, -7, 262, 100);
  swirl.ClearToTint();
  EXPECT_EQ(renderer.Back().Pixel(400, 300), 0xFF005721u);  // (0, 87, 33)
}

TEST_F(SwirlTest, TheListHeadLeavesNoMark) {
  AddParticles(1);
  tp::DA(swirl);
  EXPECT_EQ(swirl.ttList.Count(), 0u);
  AddParticles(1);
  tp::DA(swirl);
  ASSERT_EQ(swirl.ttList.Count(), 1u);
  const TT* mark = swirl.ttList.First();
  const tp* second = swirl.tpList.Last();
  EXPECT_EQ(mark->r, second->r);
  EXPECT_EQ(mark->g, second->g);
  EXPECT_EQ(mark->b, second->b);
}

TEST_F(SwirlTest, MarksFollowTheOrbit) {
  swirl.tilt = 90;  // the ring fully open
  AddParticles(2);  // the second at x 251: radius 149
  tp* p = swirl.tpList.Last();
  p->ang = 90;
  tp::DA(swirl);
  const TT* mark = swirl.ttList.Last();
  EXPECT_EQ(mark->x, 400);  // 400 - cos 90 x 149, truncated
  EXPECT_EQ(mark->y, 449);  // 300 + 1 x 1 x 149
  // The walk turns the particle after placing its mark, so ang is set again before each walk. Here
  // 100 - 149 = -49 is raised to 0.
  p->ang = 270;
  p->y = 100;
  tp::DA(swirl);
  EXPECT_EQ(swirl.ttList.Last()->y, 0) << "held within the window";
  swirl.tilt = -90;
  p->ang = 90;
  p->y = 590;
  tp::DA(swirl);
  EXPECT_EQ(swirl.ttList.Last()->y, 441) << "upside down when sin(tilt) < 0";
}

TEST_F(SwirlTest, AnglesMoveByTheWholePartOfTheStep) {
  AddParticles(3);
  // The fraction is dropped in each walk and not saved up: 0.9 leaves the angle as it is, 1.99
  // adds 1 and 2.999 adds 2.
  for (float step : {0.9f, 1.0f, 1.99f, 2.0f, 2.999f}) {
    swirl.angStep = step;
    std::vector<int32_t> before;
    for (auto walk = swirl.tpList.ObjectEnumerator(); walk.HasNext();) before.push_back(walk.NextObject()->ang);
    tp::DA(swirl);
    std::size_t i = 0;
    for (auto walk = swirl.tpList.ObjectEnumerator(); walk.HasNext(); ++i) {
      EXPECT_EQ(walk.NextObject()->ang, before[i] + static_cast<int32_t>(step)) << step;
    }
  }
}

TEST_F(SwirlTest, AParticleLivesLifePlus100Frames) {
  // Set before the particle is made, because its ttl is taken from life at that moment. The limit
  // of 1000 ends the loop if the particle does not die.
  swirl.life = 10;
  AddParticles(1);
  int frames = 0;
  while (!swirl.tpList.IsEmpty() && frames < 1000) {
    tp::DA(swirl);
    ++frames;
  }
  EXPECT_EQ(frames, 110);
}

TEST_F(SwirlTest, DyingParticlesDoNotStopTheWalk) {
  swirl.life = 1;
  AddParticles(3);
  swirl.tpList.First()->al = 0.005f;  // the head dies in this walk
  auto it = swirl.tpList.ObjectEnumerator();
  it.NextObject();
  it.NextObject()->al = 0.005f;  // and so does the middle one
  tp::DA(swirl);
  EXPECT_EQ(swirl.tpList.Count(), 1u);
  // One mark comes from the middle particle, which still leaves it in the walk that removes it,
  // and one from the last; the head leaves none.
  EXPECT_EQ(swirl.ttList.Count(), 2u) << "the particles after the dead ones still left marks";
}

TEST_F(SwirlTest, AMarkIsDrawn20TimesShrinking) {
  TT::Create(swirl, 100, 100, 10, 20, 30);
  for (int i = 0; i < 25; ++i) TT::DA(swirl);
  ASSERT_EQ(renderer.draws.size(), 20u);
  // The sizes run 1.0, 0.95 and so on down to 0.05, and the last five walks draw nothing. The
  // comparison is exact, so the expected size is made by the same repeated subtraction; 1 - 0.05 x
  // i could round differently.
  float al = 1.0f;
  for (const auto& draw : renderer.draws) {
    EXPECT_EQ(draw.state.scaleX, al);
    EXPECT_EQ(draw.state.scaleY, al);
    EXPECT_EQ(draw.x, 100.0f);
    EXPECT_EQ(draw.state.blend, kLightBlend);
    EXPECT_EQ(draw.state.colour.Argb(), 0xFF0A141Eu);
    al -= 0.05f;
  }
  EXPECT_TRUE(swirl.ttList.IsEmpty());
}

TEST_F(SwirlTest, MarksAddUpAndTheStateIsRestored) {
  // Set to show that TT::DA leaves a fixed state behind (white, scale 1, mask blend) and does not
  // bring back the colour the caller had.
  graphics.SetColor(1, 2, 3);
  TT::Create(swirl, 100, 100, 200, 0, 0);
  TT::Create(swirl, 100, 100, 200, 0, 0);
  TT::Create(swirl, 200, 100, 260, -4, 0);
  TT::DA(swirl);
  EXPECT_EQ(renderer.Back().Pixel(99, 99), 0xFFFF0000u) << "200 + 200 saturates";
  EXPECT_EQ(renderer.Back().Pixel(199, 99), 0xFFFF0000u) << "260 clamps to 255, -4 to 0";
  const DrawState& state = graphics.State();
  EXPECT_EQ(state.colour.Argb(), 0xFFFFFFFFu);
  EXPECT_EQ(state.scaleX, 1.0f);
  EXPECT_EQ(state.scaleY, 1.0f);
  EXPECT_EQ(state.blend, kMaskBlend);
}

TEST_F(SwirlTest, EscapeDuringTheFirstFrameEndsAfterThatFrameIsShown) {
  keys.Pressed(kKeyEscape, false);
  EXPECT_FALSE(swirl.Frame());
  EXPECT_EQ(renderer.presents, 1);
}

TEST_F(SwirlTest, FramesRunAt16MsAndSpawnEvery100Ms) {
  // The test does not advance the clock, so the 16 ms come from Frame itself. Life is at least
  // 500, so no particle dies within 200 frames and hides a spawn from the count.
  std::vector<Millis> spawns;
  for (int frame = 0; frame < 200; ++frame) {
    const std::size_t before = swirl.tpList.Count();
    ASSERT_TRUE(swirl.Frame());
    if (swirl.tpList.Count() > before) spawns.push_back(clock.Millisecs());
  }
  EXPECT_EQ(clock.Millisecs(), 5000u + 200 * 16);
  ASSERT_GT(spawns.size(), 20u);
  for (std::size_t i = 1; i < spawns.size(); ++i) {
    EXPECT_EQ(MillisSince(spawns[i], spawns[i - 1]), 112) << "every seventh 16 ms frame";
  }
  EXPECT_EQ(renderer.presents, 200);
}

TEST_F(SwirlTest, SpawningAndShufflingSurviveTheClockWrap) {
  // The starts lie 0x1000 = 4096 ms before 2^31 and before 2^32, so a run of 10 s crosses the
  // border in both cases.
  for (Millis start : {0x7FFFF000u, 0xFFFFF000u}) {
    SCOPED_TRACE(start);
    clock.Set(start);
    swirl.lastMove = swirl.lastShuffle = start;
    int spawns = 0, shuffles = 0;
    Millis lastSpawn = start;
    // 10 s of 16 ms frames across the wrap, without drawing.
    for (int i = 0; i < 625; ++i) {
      clock.Advance(16);
      const std::size_t before = swirl.tpList.Count();
      swirl.MoveEmitterAndSpawn();
      if (swirl.tpList.Count() > before) {
        ++spawns;
        ASSERT_EQ(MillisSince(clock.Millisecs(), lastSpawn), 112);
        lastSpawn = clock.Millisecs();
      }
      swirl.ShuffleMotion();
      if (swirl.lastShuffle == clock.Millisecs()) ++shuffles;
    }
    EXPECT_EQ(spawns, 625 * 16 / 112);
    // 2500 ms is 156.25 frames, so a shuffle falls on the 157th, after 2512 ms; 10000 / 2512 gives
    // 3. In the same way the spawns come every 112 ms, and there are 89.
    EXPECT_EQ(shuffles, 625 * 16 / 2512);
    swirl.tpList.Clear();
  }
}
