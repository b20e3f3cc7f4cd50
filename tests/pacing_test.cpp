// Flip pacing, with a simulated clock.
#include <gtest/gtest.h>

#include <vector>

#include "core/graphics.h"
#include "core/software_renderer.h"

using namespace platform;

namespace {

// Records when each frame reached the screen.
class TimedScreen : public Screen {
 public:
  // vsyncPresentMs is the simulated time a present takes when it waits for the vertical blank.
  TimedScreen(ManualClock& clock, int32_t vsyncPresentMs)
      : clock_(clock), vsyncPresentMs_(vsyncPresentMs) {}
  void Present() override {}
  // Time moves here only for a present that asks for vsync, and the stamp is taken after that
  // wait. Present can stay empty because the frame is already recorded.
  void Prepare(const FrameView&, const FrameDamage&, bool vsync) override {
    if (vsync) clock_.Advance(static_cast<uint32_t>(vsyncPresentMs_));
    shownAt.push_back(clock_.Millisecs());
  }
  std::vector<Millis> shownAt;

 private:
  // Held by reference, so the clock must outlive the screen.
  ManualClock& clock_;
  int32_t vsyncPresentMs_;
};

// Gives one gap fewer than there are times, and nothing for an empty or single-entry list.
std::vector<int32_t> Spacings(const std::vector<Millis>& times) {
  std::vector<int32_t> spacings;
  for (std::size_t i = 1; i < times.size(); ++i) spacings.push_back(MillisSince(times[i], times[i - 1]));
  return spacings;
}

}  // namespace

TEST(FlipPacing, SoftwarePacingAt60HzSpaces16_17_17) {
  // The second start lies 16 ms before the 32-bit counter wraps, so the first flip lands exactly
  // on 0 and the spacing must survive the wrap.
  for (Millis start : {Millis{1000}, Millis{0xFFFFFFF0u}}) {
    ManualClock clock(start);
    TimedScreen screen(clock, 0);
    SoftwareRenderer renderer(4, 4, &screen);
    Graphics graphics(renderer, clock, 60);
    for (int i = 0; i < 7; ++i) graphics.Flip(-1);
    // A frame lasts 16.67 ms, so the flips fall 16, 33, 50, 66, 83, 100 and 116 ms after the
    // start. Dropping the fraction would give 16 each time and run fast.
    EXPECT_EQ(Spacings(screen.shownAt), (std::vector<int32_t>{17, 17, 16, 17, 17, 16}));
    EXPECT_EQ(MillisSince(screen.shownAt[0], start), 16);
  }
}

TEST(FlipPacing, ALateFrameIsNotCaughtUp) {
  ManualClock clock(0);
  TimedScreen screen(clock, 0);
  SoftwareRenderer renderer(4, 4, &screen);
  Graphics graphics(renderer, clock, 60);
  graphics.Flip(-1);  // at 16
  clock.Advance(100);  // a slow frame
  graphics.Flip(-1);  // late: at once, and the target restarts from now
  graphics.Flip(-1);
  graphics.Flip(-1);
  // On the old schedule the flips were due at 33, 50 and 66, all past by 116, and would have come
  // out in a burst. Restarting gives gaps of 17 and 16 instead.
  EXPECT_EQ(screen.shownAt, (std::vector<Millis>{16, 116, 133, 149}));
}

TEST(FlipPacing, FlipZeroPresentsAtOnce) {
  ManualClock clock(0);
  TimedScreen screen(clock, 16);
  SoftwareRenderer renderer(4, 4, &screen);
  Graphics graphics(renderer, clock, 60);
  graphics.Flip(0);
  graphics.Flip(0);
  // A vsynced present would have moved this clock by 16 ms, so two zeros show that Flip(0) neither
  // paces nor asks for vsync.
  EXPECT_EQ(screen.shownAt, (std::vector<Millis>{0, 0}));
}

TEST(FlipPacing, CalibrationAcceptsADisplayRunningAtTheRate) {
  for (int32_t presentMs : {15, 16, 17}) {
    ManualClock clock(0);
    TimedScreen screen(clock, presentMs);
    SoftwareRenderer renderer(4, 4, &screen);
    Graphics graphics(renderer, clock, 60);
    EXPECT_TRUE(graphics.CalibratePacing()) << presentMs;
    EXPECT_EQ(screen.shownAt.size(), 3u) << "three presents in a row suffice";
    graphics.Flip(-1);
    // shownAt[2] is the last calibration present. The 15 ms case is the telling one, since
    // software pacing would have given 16 or 17.
    EXPECT_EQ(MillisSince(screen.shownAt.back(), screen.shownAt[2]), presentMs)
        << "later paced flips wait for the vertical blank";
  }
}

TEST(FlipPacing, CalibrationRejectsOtherRatesAndSoftwarePacingTakesOver) {
  for (int32_t presentMs : {1, 14, 18, 33}) {
    ManualClock clock(0);
    TimedScreen screen(clock, presentMs);
    SoftwareRenderer renderer(4, 4, &screen);
    Graphics graphics(renderer, clock, 60);
    EXPECT_FALSE(graphics.CalibratePacing()) << presentMs;
    EXPECT_GE(MillisSince(clock.Millisecs(), 0), 1000) << "it tried for a second";
    // Calibration may overrun the second by less than one present: at 14 ms, 72 presents end at
    // 1008.
    EXPECT_LT(MillisSince(clock.Millisecs(), 0), 1000 + presentMs) << "and no longer";
    const Millis before = clock.Millisecs();
    graphics.Flip(-1);
    // A whole frame's wait counted from the end of calibration. With vsync still in use, the 33 ms
    // display would show 33 here.
    EXPECT_EQ(MillisSince(screen.shownAt.back(), before), 16);
  }
}

TEST(FlipPacing, CalibrationStopsWhenTheRunEnds) {
  ManualClock clock(0);
  TimedScreen screen(clock, 5);
  SoftwareRenderer renderer(4, 4, &screen);
  Graphics graphics(renderer, clock, 60);
  // The display goes away at the fourth present: no more presents, and
  // nothing waited out.
  EXPECT_FALSE(graphics.CalibratePacing([&] { return screen.shownAt.size() >= 4; }));
  EXPECT_EQ(screen.shownAt.size(), 4u);
  EXPECT_LT(MillisSince(clock.Millisecs(), 0), 100);
}

TEST(FlipPacing, MixedTimingsNeedThreeInARow) {
  ManualClock clock(0);
  // Presents of 16, 16, 30, 16, 16, 16 ms: the streak restarts after 30.
  class Scripted : public Screen {
   public:
    explicit Scripted(ManualClock& c) : clock(c) {}
    void Present() override {}
    void Prepare(const FrameView&, const FrameDamage&, bool) override {
      static const uint32_t script[] = {16, 16, 30, 16, 16, 16};
      // The index stops at the last entry, so extra presents would repeat 16 ms instead of reading
      // past the script.
      clock.Advance(script[std::min<std::size_t>(count++, 5)]);
    }
    ManualClock& clock;
    std::size_t count = 0;
  } screen(clock);
  SoftwareRenderer renderer(4, 4, &screen);
  Graphics graphics(renderer, clock, 60);
  EXPECT_TRUE(graphics.CalibratePacing());
  EXPECT_EQ(screen.count, 6u);
}
