#!/usr/bin/env bash
# Builds the Debian package of the demos: `scripts/package.sh [BUILD_DIR]`
# (default build-pkg/). Installs what is missing, makes a Release build of
# the programs, their icons and manual pages, runs cpack and prints the
# path of the .deb on the last line. Install it with
#   apt-get install ./build-pkg/graphics-demos_*.deb
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(realpath -m "${1:-$REPO_ROOT/build-pkg}")"

bash "$REPO_ROOT/scripts/install-deps.sh" package >&2
# Only what ships, no tests, no benchmarks: the package preset.
cd "$REPO_ROOT"
cmake --preset package -B "$BUILD_DIR" >&2
cmake --build "$BUILD_DIR" -j2 >&2
rm -f "$BUILD_DIR"/graphics-demos_*.deb
(cd "$BUILD_DIR" && cpack -G DEB) >&2
package="$(ls "$BUILD_DIR"/graphics-demos_*.deb)"
echo "package: built $package" >&2
echo "$package"
