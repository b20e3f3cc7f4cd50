/*
 * Counts periodic ticks on a clock; nextTick_ moves by whole periods, so a late Wait does not
 * shift later ticks.
 */
#include "core/timer.h"

#include <algorithm>

namespace platform {

TTimer::TTimer(Clock& clock, double hz)
    : clock_(clock),
      period_(std::max<int32_t>(1, static_cast<int32_t>(1000.0 / hz))),
      nextTick_(clock.Now() + Nanos{period_} * kNanosPerMilli) {}

int TTimer::Wait() {
  const Nanos period = Nanos{period_} * kNanosPerMilli;
  for (;;) {
    const Nanos now = clock_.Now();
    if (now >= nextTick_) {
      // With a 10 ms period and nextTick_ at 100 ms, now at 125 gives 3 ticks, latest 120 and
      // nextTick_ 130.
      const Nanos ticks = (now - nextTick_) / period + 1;
      const Nanos latest = nextTick_ + (ticks - 1) * period;
      nextTick_ += ticks * period;
      clock_.Ticked(latest);
      return static_cast<int>(ticks);
    }
    clock_.WaitUntil(nextTick_);
  }
}

}  // namespace platform
