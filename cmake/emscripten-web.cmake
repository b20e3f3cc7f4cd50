# Settings of the web build (DEMOS_BACKEND=web), made with Emscripten: the
# programs as WebAssembly with pages around them, the core's vectors as
# WebAssembly SIMD.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "DEMOS_BACKEND=web needs Emscripten: configure with "
                      "`cmake --preset web` (or scripts/build-web.sh)")
endif()

# SIMD Everywhere maps the compositor's SSE2 intrinsics to WebAssembly SIMD.
add_compile_options(-msimd128)

# Debian's emcc finds the JavaScript parser it runs at link time (acorn)
# only among Debian's node modules, which this node does not search by
# default: every compile and link is run with the path set.
set(DEMOS_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where emcc's node finds acorn")
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=${DEMOS_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${DEMOS_NODE_PATH})

# SIMD Everywhere is headers only and the same for every target, but the
# directory holding Debian's copy also holds the machine's C library
# headers, which must stay out of a WebAssembly compile: the core gets a
# directory with SIMD Everywhere alone.
find_path(DEMOS_HOST_SIMDE_DIR simde/x86/sse2.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(demos_simde_only ${CMAKE_BINARY_DIR}/simde-include)
file(MAKE_DIRECTORY ${demos_simde_only})
file(CREATE_LINK ${DEMOS_HOST_SIMDE_DIR}/simde ${demos_simde_only}/simde SYMBOLIC)
set(SIMDE_INCLUDE_DIR ${demos_simde_only} CACHE PATH "SIMD Everywhere's headers, alone" FORCE)
