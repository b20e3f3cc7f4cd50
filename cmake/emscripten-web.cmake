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

include(${CMAKE_CURRENT_LIST_DIR}/simde-alone.cmake)
