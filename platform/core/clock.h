// The millisecond clock and sleeping, as the programs see them.
//
// Time stamps are 32-bit millisecond counts from an arbitrary origin that
// wrap around after about 49.7 days. Compare them only through the helpers
// below, which work on the wrapped difference: adding a delay to a stamp
// and comparing signed values would overflow once the clock passes 2^31.
#pragma once

#include <cstdint>

namespace platform {

using Millis = uint32_t;
// Nanoseconds of the same monotonic clock, in 64 bits: they never wrap.
using Nanos = int64_t;
constexpr Nanos kNanosPerMilli = 1'000'000;

// Milliseconds from `since` to `now`, correct across the 32-bit wrap as long
// as the two are less than 2^31 ms (about 24.8 days) apart.
constexpr int32_t MillisSince(Millis now, Millis since) {
  return static_cast<int32_t>(now - since);
}

// True once `now` is at least `delay` ms past `stamp`.
constexpr bool TimeReached(Millis now, Millis stamp, int32_t delay) {
  return MillisSince(now, stamp) >= delay;
}

class Clock {
 public:
  virtual ~Clock() = default;
  // The time the programs read: Now() in milliseconds, its low 32 bits.
  Millis Millisecs() { return static_cast<Millis>(Now() / kNanosPerMilli); }
  // The monotonic time, exactly.
  virtual Nanos Now() = 0;
  // Sleeps about `ms` milliseconds; 0 or less returns at once.
  virtual void Delay(int32_t ms) = 0;
  // Waits until `deadline` (at once if it has passed), handling window
  // messages meanwhile. Without a window this is a plain sleep.
  virtual void WaitUntil(Nanos deadline) = 0;
  // A periodic timer's wait has returned for the tick that fell at `tick`:
  // the frame it starts is shown a fixed time after it (see app.h).
  virtual void Ticked(Nanos /*tick*/) {}
};

// The machine's monotonic clock, in nanoseconds (CLOCK_MONOTONIC on Linux,
// the performance counter on Windows): what every backend's Now() reads.
Nanos MonotonicNow();

// The machine's monotonic clock.
class SystemClock : public Clock {
 public:
  Nanos Now() override;
  void Delay(int32_t ms) override;
  void WaitUntil(Nanos deadline) override;
};

// A clock that moves only when told to (or when slept on): for tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(Millis start = 0) : now_(Nanos{start} * kNanosPerMilli) {}
  Nanos Now() override { return now_; }
  void Delay(int32_t ms) override {
    if (ms > 0) now_ += Nanos{ms} * kNanosPerMilli;
  }
  void WaitUntil(Nanos deadline) override { now_ = deadline > now_ ? deadline : now_; }
  void Advance(uint32_t ms) { now_ += Nanos{ms} * kNanosPerMilli; }
  void AdvanceNanos(Nanos nanos) { now_ += nanos; }
  // Sets the milliseconds the programs read (the clock never goes back).
  void Set(Millis now) { now_ += Nanos{static_cast<Millis>(now - Millisecs())} * kNanosPerMilli; }

 private:
  Nanos now_;
};

}  // namespace platform
