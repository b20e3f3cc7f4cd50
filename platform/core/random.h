// Seedable pseudo-random generator: the same seed always gives the same
// sequence, on every machine.
//
// The generator is PCG32 (O'Neill, "PCG: A Family of Simple Fast
// Space-Efficient Statistically Good Algorithms for Random Number
// Generation", 2014), variant XSH RR with a 64-bit LCG state. Ranges are
// drawn without modulo bias by rejection.
#pragma once

#include <cstdint>

namespace platform {

class Random {
 public:
  explicit Random(uint32_t seed = 0x1234) { Seed(seed); }

  void Seed(uint32_t seed);

  // Uniform over [lo, hi], both ends included; the bounds may come in either
  // order. Any pair of 32-bit integers is accepted.
  int32_t Int(int32_t lo, int32_t hi);

  // Uniform over [lo, hi) (or (hi, lo] when hi < lo); never returns hi.
  double Real(double lo, double hi);
  // The same in single precision: the result, rounded to float, stays
  // below hi.
  float Single(float lo, float hi);

  uint32_t NextU32();

 private:
  uint64_t state_ = 0;
  // The reference generator's stream 54: (54 << 1) | 1.
  static constexpr uint64_t kIncrement = 109;
};

}  // namespace platform
