#include "clock.h"

#include <chrono>
#include <thread>

namespace platform {

Millis SystemClock::Millisecs() {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return static_cast<Millis>(ms);  // keeps the low 32 bits: the clock wraps
}

void SystemClock::Delay(int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
