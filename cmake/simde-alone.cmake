# SIMD Everywhere is headers only and the same for every target, but the
# directory holding Debian's copy (/usr/include) also holds the build
# machine's C library headers, which must stay out of a cross compile: the
# core gets a directory with SIMD Everywhere alone.
find_path(DEMOS_HOST_SIMDE_DIR simde/x86/sse2.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(demos_simde_only ${CMAKE_BINARY_DIR}/simde-include)
file(MAKE_DIRECTORY ${demos_simde_only})
file(CREATE_LINK ${DEMOS_HOST_SIMDE_DIR}/simde ${demos_simde_only}/simde SYMBOLIC)
set(SIMDE_INCLUDE_DIR ${demos_simde_only} CACHE PATH "SIMD Everywhere's headers, alone" FORCE)
