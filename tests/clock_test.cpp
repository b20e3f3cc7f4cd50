#include <gtest/gtest.h>

#include <vector>

#include "core/clock.h"
#include "core/timer.h"

using namespace platform;

TEST(Clock, ComparisonsHoldAcrossTheWrap) {
  struct Case {
    Millis now, stamp;
    int32_t delay;
    bool reached;
  };
  const Case cases[] = {
      {1100, 1000, 100, true},
      {1099, 1000, 100, false},
      // stamp + delay passes 2^31: a signed sum would overflow here.
      {0x80000010u, 0x7FFFFFF0u, 100, false},
      {0x80000054u, 0x7FFFFFF0u, 100, true},
      // the clock itself wraps past 2^32
      {0x00000010u, 0xFFFFFFF0u, 32, true},
      {0x00000010u, 0xFFFFFFF0u, 33, false},
      {0xFFFFFFF0u, 0x00000010u, 0, false},  // a stamp in the future
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeReached(c.now, c.stamp, c.delay), c.reached)
        << std::hex << c.now << " vs " << c.stamp << " + " << std::dec << c.delay;
  }
  EXPECT_EQ(MillisSince(5, 0xFFFFFFFBu), 10);
}

TEST(Clock, ManualClockSleepsByAdvancing) {
  ManualClock clock(100);
  clock.Delay(7);
  clock.Delay(0);
  clock.Delay(-5);
  EXPECT_EQ(clock.Millisecs(), 107u);
}

namespace {

// A clock that records how long each wait for messages was, and the ticks
// a timer reports.
class RecordingClock : public ManualClock {
 public:
  using ManualClock::ManualClock;
  void WaitUntil(Nanos deadline) override {
    waits.push_back(static_cast<int32_t>((deadline - Now()) / kNanosPerMilli));
    ManualClock::WaitUntil(deadline);
  }
  void Ticked(Nanos tick) override { ticks.push_back(tick); }
  std::vector<int32_t> waits;
  std::vector<Nanos> ticks;
};

}  // namespace

TEST(TTimer, SixtyPerSecondTicksEvery16Ms) {
  RecordingClock clock(1000);
  TTimer timer(clock, 60.0);
  EXPECT_EQ(timer.PeriodMs(), 16);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(timer.Wait(), 1);
    EXPECT_EQ(clock.Millisecs(), 1000u + 16u * i);
  }
  // The time was spent waiting for messages, not spinning.
  EXPECT_EQ(clock.waits, (std::vector<int32_t>{16, 16, 16, 16, 16}));
}

TEST(TTimer, TicksFallAtExactTimesAndAreReported) {
  RecordingClock clock(1000);
  clock.AdvanceNanos(300'000);  // created 0.3 ms into a millisecond
  TTimer timer(clock, 60.0);
  const Nanos start = clock.Now();
  timer.Wait();
  clock.AdvanceNanos(5'700'000);  // a frame's work
  timer.Wait();
  clock.Advance(40);  // a slow frame: two ticks fell meanwhile
  EXPECT_EQ(timer.Wait(), 2);
  const Nanos period = 16 * kNanosPerMilli;
  EXPECT_EQ(clock.ticks, (std::vector<Nanos>{start + period, start + 2 * period, start + 4 * period}))
      << "the latest tick that fell is the one reported";
  EXPECT_EQ(clock.Now(), start + 2 * period + 40 * kNanosPerMilli);
}

TEST(TTimer, ASlowFrameReturnsAtOnceWithoutCatchingUp) {
  RecordingClock clock(0);
  TTimer timer(clock, 60.0);
  clock.Advance(100);  // a slow frame: six ticks fell meanwhile
  EXPECT_EQ(timer.Wait(), 6);
  EXPECT_EQ(clock.Millisecs(), 100u) << "returned without waiting";
  EXPECT_EQ(timer.Wait(), 1);
  EXPECT_EQ(clock.Millisecs(), 112u) << "the next tick keeps the original phase";
  EXPECT_EQ(timer.Wait(), 1);
  EXPECT_EQ(clock.Millisecs(), 128u);
}

TEST(TTimer, KeepsTickingAcrossTheClockWrap) {
  for (Millis start : {0x7FFFFF00u, 0xFFFFFF00u}) {
    RecordingClock clock(start);
    TTimer timer(clock, 60.0);
    for (int i = 1; i <= 40; ++i) {
      ASSERT_EQ(timer.Wait(), 1);
      ASSERT_EQ(clock.Millisecs(), start + 16u * i);
    }
  }
}
