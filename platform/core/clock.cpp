/*
 * Reads and sleeps on std::chrono::steady_clock, so a deadline worked out from Now() can go
 * straight to WaitUntil().
 */
#include "core/clock.h"

#include <chrono>
#include <thread>

namespace platform {

Nanos MonotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Nanos SystemClock::Now() { return MonotonicNow(); }

void SystemClock::Delay(int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::WaitUntil(Nanos deadline) {
  // The deadline counts from the steady clock's own epoch, as MonotonicNow() does.
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
}

}  // namespace platform
