#include "core/random.h"

#include <cmath>
#include <utility>

namespace platform {

void Random::Seed(uint32_t seed) {
  // The reference seeding: step once, add the seed, step again.
  state_ = 0;
  NextU32();
  state_ += seed;
  NextU32();
}

uint32_t Random::NextU32() {
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ull + kIncrement;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int32_t Random::Int(int32_t lo, int32_t hi) {
  if (hi < lo) std::swap(lo, hi);
  // The span can be 2^32 (the whole int32 range), so work in 64 bits.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  if (span > UINT32_MAX) return static_cast<int32_t>(NextU32());
  // Reject the top partial block of the 32-bit range so every value in the
  // span is equally likely.
  const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
  uint64_t draw;
  do {
    draw = NextU32();
  } while (draw >= limit);
  return static_cast<int32_t>(lo + static_cast<int64_t>(draw % span));
}

double Random::Real(double lo, double hi) {
  // 53 random bits give a double in [0, 1).
  const uint64_t bits = (static_cast<uint64_t>(NextU32()) << 21) ^ (NextU32() >> 11);
  const double unit = static_cast<double>(bits) * 0x1.0p-53;
  const double value = lo + (hi - lo) * unit;
  // lo + (hi - lo) * unit can round up to hi when unit is just below 1.
  return value == hi ? std::nextafter(hi, lo) : value;
}

float Random::Single(float lo, float hi) {
  const auto value = static_cast<float>(Real(lo, hi));
  return value == hi ? std::nextafter(hi, lo) : value;
}

}  // namespace platform
