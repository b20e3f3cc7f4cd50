#include <gtest/gtest.h>

#include <vector>

#include "clock.h"
#include "timer.h"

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

// A clock that records how long each wait for messages was.
class RecordingClock : public ManualClock {
 public:
  using ManualClock::ManualClock;
  void WaitMessages(int32_t ms) override {
    waits.push_back(ms);
    Delay(ms);
  }
  std::vector<int32_t> waits;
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
