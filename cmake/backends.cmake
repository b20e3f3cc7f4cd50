# The backends, and what the rest of the build knows of the chosen one. This
# is the one place that looks at DEMOS_BACKEND: everything else tests the
# plain variables set here (or whether a backend's library is a target).
# A backend is a folder under platform/, an entry below, and presets.
#
#   DEMOS_PLATFORM_LIBRARY   what the programs link: OpenBackend and the
#                            backend behind it
#   DEMOS_PLATFORM_FOLDERS   the folders under platform/ that build it
#   DEMOS_EXTRA_FOLDERS      top-level folders built around the programs
#                            (the web's pages)
#   DEMOS_PACKAGING          the CMake file that packages the programs, or
#                            empty
#   DEMOS_HAS_BENCHMARKS     bench/ builds here (with DEMOS_BENCH)
#   DEMOS_HAS_GOOGLETEST     the GoogleTest suites (core, compositor, the
#                            programs' logic) build and run here
#   DEMOS_HAS_SAVERS         the demos' screen savers build here
#                            (core/saver.h; the backend reads their
#                            requests)
#   DEMOS_HAS_WINDOW_ICONS   the programs carry their icon, for the windows
#                            they open (X11's _NET_WM_ICON), drawn by
#                            tools/make_icons.cpp at build time
#   DEMOS_HAS_GL_REFERENCE   OpenGL on Mesa's llvmpipe runs here (SDL's
#                            offscreen driver): the reference renderer, its
#                            tests and benchmarks
#   DEMOS_TEST_FOLDERS       folders under tests/ holding the backend's own
#                            tests
#   DEMOS_CONTRACT_PLACES    the displays the backend contract suite runs
#                            on (tests/contract: the places of
#                            backend_contract_e2e.sh, or a browser)
#   DEMOS_E2E_LABELS         labels every end-to-end test carries besides e2e
#
# An entry may also include settings every target needs (compile options,
# where headers come from); those go before anything is built.

set(DEMOS_BACKENDS linux web windows)
if(EMSCRIPTEN)
  set(demos_default_backend web)
elseif(WIN32)
  set(demos_default_backend windows)
else()
  set(demos_default_backend linux)
endif()
set(DEMOS_BACKEND "${demos_default_backend}" CACHE STRING "The backend the programs run on")
set_property(CACHE DEMOS_BACKEND PROPERTY STRINGS ${DEMOS_BACKENDS})

# What a backend has unless its entry says otherwise.
set(DEMOS_PLATFORM_LIBRARY "")
set(DEMOS_PLATFORM_FOLDERS "")
set(DEMOS_EXTRA_FOLDERS "")
set(DEMOS_PACKAGING "")
set(DEMOS_HAS_BENCHMARKS OFF)
set(DEMOS_HAS_GOOGLETEST ON)
set(DEMOS_HAS_GL_REFERENCE OFF)
set(DEMOS_HAS_WINDOW_ICONS OFF)
set(DEMOS_HAS_SAVERS OFF)
set(DEMOS_TEST_FOLDERS "")
set(DEMOS_CONTRACT_PLACES "")
set(DEMOS_E2E_LABELS "")

if(DEMOS_BACKEND STREQUAL "linux")
  # A native X11 client and a native Wayland client, chosen when a program
  # starts (platform/linux/open_backend.cpp), on the pieces both share
  # (platform/linux_common).
  set(DEMOS_PLATFORM_LIBRARY platform_linux)
  set(DEMOS_PLATFORM_FOLDERS linux_common x11 wayland linux)
  # The backends' own tests, which need no display (on arm64 too).
  set(DEMOS_TEST_FOLDERS linux_common x11 wayland)
  set(DEMOS_HAS_BENCHMARKS ON)
  set(DEMOS_HAS_SAVERS ON)  # XScreenSaver display modes, on X11
  # What runs the built programs here: not for a cross build, whose
  # programs run under an emulator (where GL never finishes) if at all.
  if(NOT CMAKE_CROSSCOMPILING)
    # Icons, desktop entries, manual pages and the Debian package (the
    # icon tool runs at build time).
    if(DEMOS_PACKAGE)
      set(DEMOS_PACKAGING ${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)
    endif()
    set(DEMOS_HAS_GL_REFERENCE ON)
    set(DEMOS_HAS_WINDOW_ICONS ON)
    # The real programs on X servers and Wayland compositors.
    list(APPEND DEMOS_TEST_FOLDERS e2e)
    set(DEMOS_CONTRACT_PLACES x11 wayland)
  endif()
elseif(DEMOS_BACKEND STREQUAL "web")
  # A browser page (Emscripten); the programs' tests run in node and
  # headless Chromium.
  include(${CMAKE_CURRENT_LIST_DIR}/emscripten-web.cmake)
  set(DEMOS_PLATFORM_LIBRARY platform_web)
  set(DEMOS_PLATFORM_FOLDERS web)
  set(DEMOS_EXTRA_FOLDERS pages)  # the pages around the programs
  set(DEMOS_HAS_GOOGLETEST OFF)
  set(DEMOS_TEST_FOLDERS browser)
  set(DEMOS_CONTRACT_PLACES browser)
elseif(DEMOS_BACKEND STREQUAL "windows")
  # Win32, cross built with MinGW-w64; the tests run under wine.
  include(${CMAKE_CURRENT_LIST_DIR}/simde-alone.cmake)  # the cross compiler must not see /usr/include
  set(DEMOS_PLATFORM_LIBRARY platform_windows)
  set(DEMOS_PLATFORM_FOLDERS windows)
  # The programs' resources (manifest, icon), the installer and the ZIP:
  # the resources are part of the programs, so always.
  set(DEMOS_PACKAGING ${CMAKE_CURRENT_LIST_DIR}/windows-packaging.cmake)
  set(DEMOS_HAS_BENCHMARKS ON)
  set(DEMOS_HAS_SAVERS ON)  # .scr files
  set(DEMOS_TEST_FOLDERS windows)
  set(DEMOS_CONTRACT_PLACES windows)
  set(DEMOS_E2E_LABELS windows)
else()
  message(FATAL_ERROR "DEMOS_BACKEND is '${DEMOS_BACKEND}'; the backends are: ${DEMOS_BACKENDS}")
endif()
