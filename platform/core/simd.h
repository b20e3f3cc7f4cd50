// The compositor's 128-bit integer vectors, written once with SSE2's
// intrinsics (simde_ prefixed) and compiled by SIMD Everywhere to SSE2 on
// x86-64, to NEON on arm64, to WebAssembly SIMD in a browser, and to plain
// C++ where none of them exists (or when SIMDE_NO_NATIVE asks for it, as
// the tests of the plain path do). Every path gives the same pixels.
#pragma once

#include <simde/x86/sse2.h>
