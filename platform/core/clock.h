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
  virtual Millis Millisecs() = 0;
  // Sleeps about `ms` milliseconds; 0 or less returns at once.
  virtual void Delay(int32_t ms) = 0;
  // Waits about `ms` milliseconds for window messages, handling those that
  // arrive. Without a window this is a plain Delay.
  virtual void WaitMessages(int32_t ms) { Delay(ms); }
};

// The machine's monotonic clock.
class SystemClock : public Clock {
 public:
  Millis Millisecs() override;
  void Delay(int32_t ms) override;
};

// A clock that moves only when told to (or when slept on): for tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(Millis start = 0) : now_(start) {}
  Millis Millisecs() override { return now_; }
  void Delay(int32_t ms) override {
    if (ms > 0) now_ += static_cast<Millis>(ms);
  }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(Millis now) { now_ = now; }

 private:
  Millis now_;
};

}  // namespace platform
