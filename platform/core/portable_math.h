// Floating point that gives the same bits on every machine the programs run
// on, so that the same seed draws the same frames everywhere, for as long
// as a program runs.
//
// Single and double precision arithmetic is IEEE 754 everywhere we build,
// correctly rounded, as long as the compiler neither fuses a multiply and an
// add into one instruction (arm64 and x86 with FMA would, rounding once
// instead of twice) nor keeps intermediates in wider registers (32-bit x87),
// nor reorders under fast-math. The build turns fusing off for every target
// (-ffp-contract=off); the checks below refuse the other two.
//
// Sine and cosine are not correctly rounded by C libraries, and each library
// (glibc on x86-64 and arm64, musl in WebAssembly, the Windows runtime)
// rounds some results differently. The programs' trigonometry therefore
// comes from here: the classic polynomial kernels after reduction by pi/2,
// in plain double arithmetic, accurate to within an ulp and the same bits
// on every machine.
#pragma once

#include <cfloat>

#if defined(__FAST_MATH__)
#error "fast-math changes results from machine to machine; build without it"
#endif
static_assert(FLT_EVAL_METHOD == 0,
              "floating point must be evaluated in the precision of its type on every machine");

namespace platform {

// sin and cos of an angle in radians, for |radians| < 2^20 * pi / 2 (far
// beyond any angle the programs use); outside that, NaN.
double Sine(double radians);
double Cosine(double radians);

// The same of whole degrees.
double SineOfDegrees(int degrees);
double CosineOfDegrees(int degrees);

}  // namespace platform
