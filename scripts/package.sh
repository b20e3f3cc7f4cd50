#!/usr/bin/env bash
# Builds the Debian package of the demos: `scripts/package.sh [BUILD_DIR]`
# (default build-pkg/). Installs what is missing, makes a Release build of
# the programs, their icons and manual pages, runs cpack and prints the
# path of the .deb on the last line. Install it with
#   apt-get install ./build-pkg/graphics-demos_*.deb
#
# `scripts/package.sh windows [BUILD_DIR]` (default build-windows-pkg/)
# builds the Windows installer and ZIP instead: the icons drawn by a native
# build of tools/make_icons.cpp (in BUILD_DIR/icon-tool), the programs cross
# built with MinGW-w64; it prints the ZIP's path, then the installer's on
# the last line.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

package_windows() {
  local build_dir="$1"
  cmake -S "$REPO_ROOT" -B "$build_dir/icon-tool" -DCMAKE_BUILD_TYPE=Release \
    -DDEMOS_TESTS=OFF -DDEMOS_BENCH=OFF >&2
  cmake --build "$build_dir/icon-tool" -j2 --target make_icons >&2
  cmake -S "$REPO_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/x86_64-w64-mingw32.cmake" \
    -DDEMOS_TESTS=OFF -DDEMOS_BENCH=OFF \
    -DDEMOS_NATIVE_MAKE_ICONS="$build_dir/icon-tool/tools/make_icons" >&2
  cmake --build "$build_dir" -j2 >&2
  rm -f "$build_dir"/graphics-demos-*-win64.{exe,zip}
  (cd "$build_dir" && cpack -G "NSIS;ZIP") >&2
  echo "package: built $(ls "$build_dir"/graphics-demos-*-win64.exe)" >&2
  ls "$build_dir"/graphics-demos-*-win64.zip
  ls "$build_dir"/graphics-demos-*-win64.exe
}

if [[ "${1:-}" == windows ]]; then
  bash "$REPO_ROOT/scripts/install-deps.sh" package windows >&2
  package_windows "$(realpath -m "${2:-$REPO_ROOT/build-windows-pkg}")"
  exit 0
fi
bash "$REPO_ROOT/scripts/install-deps.sh" package >&2
BUILD_DIR="$(realpath -m "${1:-$REPO_ROOT/build-pkg}")"
# Only what ships, no tests, no benchmarks: the package preset.
cd "$REPO_ROOT"
cmake --preset package -B "$BUILD_DIR" >&2
cmake --build "$BUILD_DIR" -j2 >&2
rm -f "$BUILD_DIR"/graphics-demos_*.deb
(cd "$BUILD_DIR" && cpack -G DEB) >&2
package="$(ls "$BUILD_DIR"/graphics-demos_*.deb)"
echo "package: built $package" >&2
echo "$package"
