#!/usr/bin/env bash
# Builds TARGET... in the native preset's folder (build/), configuring it
# first: `scripts/build-native.sh frame_checksums`. For suites that compare
# their programs with this machine's own (see cmake/native-checksums.cmake).
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ $# -gt 0 ]] || { echo "usage: scripts/build-native.sh TARGET..." >&2; exit 2; }
cd "$REPO_ROOT"
# A cross build's test runs this: nothing of its compilers may leak in.
unset CC CXX CFLAGS CXXFLAGS LDFLAGS
cmake --preset native >/dev/null
cmake --build --preset native --target "$@"
