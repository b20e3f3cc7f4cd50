// The compositor's 128-bit integer vectors, written once with SSE2's
// intrinsics (simde_ prefixed) and compiled by SIMD Everywhere to SSE2 on
// x86-64, to NEON on arm64, to WebAssembly SIMD in a browser, and to plain
// C++ where none of them exists (or when SIMDE_NO_NATIVE asks for it, as
// the tests of the plain path do). Every path gives the same pixels.
#pragma once

#include <simde/x86/sse2.h>

namespace platform {

// The low 16 bits of each 16-bit lane's product (SSE2's mullo). SIMD
// Everywhere 0.7 has no WebAssembly form of it and multiplies lane by lane
// through memory there, dozens of times slower than the one instruction.
inline simde__m128i MultiplyLow16(simde__m128i a, simde__m128i b) {
#if defined(SIMDE_WASM_SIMD128_NATIVE)
  simde__m128i_private product, x = simde__m128i_to_private(a), y = simde__m128i_to_private(b);
  product.wasm_v128 = wasm_i16x8_mul(x.wasm_v128, y.wasm_v128);
  return simde__m128i_from_private(product);
#else
  return simde_mm_mullo_epi16(a, b);
#endif
}

}  // namespace platform
