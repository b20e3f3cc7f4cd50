// TTimer: a periodic tick source for pacing a frame loop.
//
// Ticks fall every period (1000 / hz truncated to whole milliseconds) from
// the moment the timer is created, at exact times of the monotonic clock.
// Wait returns once at least one tick has fallen since the previous Wait,
// reporting how many; after a slow frame it returns at once and the missed
// ticks are not made up. It waits with Clock::WaitUntil for the tick's exact
// time, so window messages keep flowing and no core spins, and tells the
// clock which tick it returned for.
#pragma once

#include "core/clock.h"

namespace platform {

class TTimer {
 public:
  TTimer(Clock& clock, double hz);

  // Blocks until the next tick unless one has fallen since the previous
  // Wait; returns the number of ticks that fell.
  int Wait();
  int32_t PeriodMs() const { return period_; }

 private:
  Clock& clock_;
  int32_t period_;
  Nanos nextTick_;
};

}  // namespace platform
