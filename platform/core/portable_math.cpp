#include "core/portable_math.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace platform {

namespace {

// The high 32 bits of a double: its sign, exponent and top of the mantissa.
inline int32_t HighWord(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);  // (std::bit_cast is not in every C++ library we build with)
  return static_cast<int32_t>(bits >> 32);
}

// sin(x + y) for |x + y| <= pi/4, y the tail of a reduced argument (or 0
// when `hasTail` is false). Minimax polynomial of degree 13 in x.
double KernelSin(double x, double y, bool hasTail) {
  constexpr double S1 = -1.66666666666666324348e-01;
  constexpr double S2 = 8.33333333332248946124e-03;
  constexpr double S3 = -1.98412698298579493134e-04;
  constexpr double S4 = 2.75573137070700676789e-06;
  constexpr double S5 = -2.50507602534068634195e-08;
  constexpr double S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  if (!hasTail) return x + v * (S1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x + y| <= pi/4. Minimax polynomial of degree 14 in x.
double KernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02;
  constexpr double C2 = -1.38888888888741095749e-03;
  constexpr double C3 = 2.48015872894767294178e-05;
  constexpr double C4 = -2.75573143513906633035e-07;
  constexpr double C5 = 2.08757232129817482790e-09;
  constexpr double C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double one = 1.0 - hz;
  return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// x = n * pi/2 + (y0 + y1), |y0 + y1| <= pi/4; returns n. pi/2 is split into
// parts of 33 bits so that n times a part is exact; a second and third part
// are taken when the first leaves too few significant bits.
int ReduceByHalfPi(double x, double& y0, double& y1) {
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kPio2_1 = 1.57079632673412561417e+00;   // first 33 bits of pi/2
  constexpr double kPio2_1t = 6.07710050650619224932e-11;  // pi/2 - kPio2_1
  constexpr double kPio2_2 = 6.07710050630396597660e-11;   // second 33 bits
  constexpr double kPio2_2t = 2.02226624879595063154e-21;  // pi/2 - (kPio2_1 + kPio2_2)
  constexpr double kPio2_3 = 2.02226624871116645580e-21;   // third 33 bits
  constexpr double kPio2_3t = 8.47842766036889956997e-32;  // pi/2 - (the three)
  const bool negative = x < 0;
  const double t = negative ? -x : x;
  const int n = static_cast<int>(t * kTwoOverPi + 0.5);
  const double fn = static_cast<double>(n);
  double r = t - fn * kPio2_1;
  double w = fn * kPio2_1t;
  const int exponent = HighWord(t) >> 20;
  y0 = r - w;
  if (exponent - ((HighWord(y0) >> 20) & 0x7FF) > 16) {
    double s = r;
    w = fn * kPio2_2;
    r = s - w;
    w = fn * kPio2_2t - ((s - r) - w);
    y0 = r - w;
    if (exponent - ((HighWord(y0) >> 20) & 0x7FF) > 49) {
      s = r;
      w = fn * kPio2_3;
      r = s - w;
      w = fn * kPio2_3t - ((s - r) - w);
      y0 = r - w;
    }
  }
  y1 = (r - y0) - w;
  if (negative) {
    y0 = -y0;
    y1 = -y1;
    return -n;
  }
  return n;
}

constexpr int32_t kQuarterPiHigh = 0x3FE921FB;  // |x| <= pi/4 needs no reduction
constexpr int32_t kLimitHigh = 0x413921FB;       // 2^20 * pi/2
constexpr int32_t kTinyHigh = 0x3E400000;        // 2^-27: sin x is x, cos x is 1

}  // namespace

double Sine(double x) {
  const int32_t high = HighWord(x) & 0x7FFFFFFF;
  if (high <= kQuarterPiHigh) return high < kTinyHigh ? x : KernelSin(x, 0.0, false);
  if (high >= kLimitHigh) return std::numeric_limits<double>::quiet_NaN();
  double y0, y1;
  switch (ReduceByHalfPi(x, y0, y1) & 3) {
    case 0: return KernelSin(y0, y1, true);
    case 1: return KernelCos(y0, y1);
    case 2: return -KernelSin(y0, y1, true);
    default: return -KernelCos(y0, y1);
  }
}

double Cosine(double x) {
  const int32_t high = HighWord(x) & 0x7FFFFFFF;
  if (high <= kQuarterPiHigh) return high < kTinyHigh ? 1.0 : KernelCos(x, 0.0);
  if (high >= kLimitHigh) return std::numeric_limits<double>::quiet_NaN();
  double y0, y1;
  switch (ReduceByHalfPi(x, y0, y1) & 3) {
    case 0: return KernelCos(y0, y1);
    case 1: return -KernelSin(y0, y1, true);
    case 2: return -KernelCos(y0, y1);
    default: return KernelSin(y0, y1, true);
  }
}

double SineOfDegrees(int degrees) { return Sine(degrees * std::numbers::pi / 180.0); }

double CosineOfDegrees(int degrees) { return Cosine(degrees * std::numbers::pi / 180.0); }

}  // namespace platform
