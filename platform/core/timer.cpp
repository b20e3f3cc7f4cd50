#include "timer.h"

#include <algorithm>

namespace platform {

TTimer::TTimer(Clock& clock, double hz)
    : clock_(clock),
      period_(std::max<int32_t>(1, static_cast<int32_t>(1000.0 / hz))),
      nextTick_(clock.Millisecs() + static_cast<Millis>(period_)) {}

int TTimer::Wait() {
  for (;;) {
    const int32_t late = MillisSince(clock_.Millisecs(), nextTick_);
    if (late >= 0) {
      const int32_t ticks = late / period_ + 1;
      nextTick_ += static_cast<Millis>(ticks) * static_cast<Millis>(period_);
      return ticks;
    }
    clock_.WaitMessages(-late);
  }
}

}  // namespace platform
