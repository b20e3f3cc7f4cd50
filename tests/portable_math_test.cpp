// Floating point the same on every machine: the build's settings reach
// every translation unit, and the programs' sine and cosine are accurate
// and exactly reproducible.
#include "core/portable_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

using namespace platform;

namespace {

// Values the compiler cannot see through, so the arithmetic happens at run
// time on the machine under test.
volatile double kA = 1.0 + 0x1p-30;
volatile double kB = 1.0 - 0x1p-30;
volatile double kC = -1.0;

// Distance in units in the last place.
[[maybe_unused]] int64_t UlpsBetween(double a, double b) {
  auto ordered = [](double x) {
    const auto bits = std::bit_cast<int64_t>(x);
    return bits < 0 ? INT64_MIN - bits : bits;
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

}  // namespace

TEST(PortableMath, MultiplyAndAddAreRoundedApart) {
  // a * b = 1 - 2^-60 exactly; rounded to double it is 1, so a * b + c is 0.
  // A fused multiply-add rounds once and gives -2^-60: the machine (arm64,
  // or x86 with FMA) would then draw other frames than the others.
  const double a = kA, b = kB, c = kC;
  EXPECT_EQ(a * b + c, 0.0) << "a multiply and an add were fused into one rounding";
  const float fa = static_cast<float>(1.0 + 0x1p-13), fb = static_cast<float>(1.0 - 0x1p-13);
  volatile float fc = -1.0f;
  EXPECT_EQ(fa * fb + fc, 0.0f) << "single precision too";
}

TEST(PortableMath, SineAndCosineAreWithinAnUlpOfGlibcs) {
  // glibc's are within an ulp of the truth, and so are ours. Other C
  // libraries are no reference: MinGW's cos strays 19 ulps near a zero
  // (-196.3496...), which is why the programs do not use them.
#if defined(__GLIBC__)
  for (int i = -200000; i <= 200000; ++i) {
    const double x = i * 0.000987654321;
    ASSERT_LE(UlpsBetween(Sine(x), std::sin(x)), 1) << x;
    ASSERT_LE(UlpsBetween(Cosine(x), std::cos(x)), 1) << x;
  }
#else
  GTEST_SKIP() << "no C library here to compare with";
#endif
}

TEST(PortableMath, ExactValuesAndSymmetries) {
  EXPECT_EQ(Sine(0.0), 0.0);
  EXPECT_EQ(Cosine(0.0), 1.0);
  EXPECT_TRUE(std::signbit(Sine(-0.0))) << "sin(-0) is -0";
  EXPECT_EQ(Sine(1e-10), 1e-10) << "tiny angles: sin x is x";
  for (int degrees = 0; degrees < 360; ++degrees) {
    EXPECT_EQ(SineOfDegrees(-degrees), -SineOfDegrees(degrees)) << degrees;
    EXPECT_EQ(CosineOfDegrees(-degrees), CosineOfDegrees(degrees)) << degrees;
  }
  EXPECT_EQ(SineOfDegrees(90), 1.0);
  EXPECT_EQ(static_cast<float>(SineOfDegrees(30)), 0.5f);
  EXPECT_EQ(static_cast<float>(CosineOfDegrees(60)), 0.5f);
  EXPECT_TRUE(std::isnan(Sine(1e300))) << "far outside the programs' angles";
  EXPECT_TRUE(std::isnan(Cosine(std::nan(""))));
}

// The exact bits of a few results: the same on every machine, so the
// programs' frames are (a change here changes frames).
TEST(PortableMath, TheSameBitsEverywhere) {
  struct Case {
    double x;
    uint64_t sine, cosine;
  };
  const Case cases[] = {
      {1.0, 0x3FEAED548F090CEEull, 0x3FE14A280FB5068Cull},
      {2.0 * std::numbers::pi * 7 / 48, 0x3FE963268B572492ull, 0x3FE37AF93F9513EAull},
      {-1234.5, 0xBFC29C531DFD031Bull, 0xBFEFA8F2CEB78372ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint64_t>(Sine(c.x)), c.sine) << c.x;
    EXPECT_EQ(std::bit_cast<uint64_t>(Cosine(c.x)), c.cosine) << c.x;
  }
}
