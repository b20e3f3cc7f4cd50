#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build in
# build/, one with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/, an arm64 cross build in build-arm64/ whose unit tests
# run under qemu, and the web build in build-web/ whose pages run in
# headless Chromium, and a Windows cross build in build-windows/ whose
# tests run under wine. Fails if any run fails.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Any sanitizer report fails the test that caused it.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$REPO_ROOT/scripts/lsan.supp:print_suppressions=0"

SUMMARIES=()

# run_suite BUILD_DIR [CMAKE_OPTION...]: configures, builds and runs ctest.
run_suite() {
  local build_dir="$1" log status=0 summary started=$SECONDS
  shift
  echo "== $build_dir: configure and build"
  # Called in a condition, so `set -e` does not apply here: check each step.
  if ! cmake -S "$REPO_ROOT" -B "$REPO_ROOT/$build_dir" "$@" \
      || ! cmake --build "$REPO_ROOT/$build_dir" -j2; then
    SUMMARIES+=("$build_dir: build failed")
    return 1
  fi
  echo "== $build_dir: ctest"
  log="$(mktemp)"
  (cd "$REPO_ROOT/$build_dir" && ctest --output-on-failure -j2) 2>&1 | tee "$log" || status=$?
  summary="$(grep -E '^[0-9]+% tests passed' "$log" || echo "no ctest summary (ctest status $status)")"
  rm -f "$log"
  SUMMARIES+=("$build_dir: $summary (build and tests $(( SECONDS - started )) s)")
  return "$status"
}

main() {
  local failed=0
  bash "$REPO_ROOT/scripts/install-deps.sh"
  run_suite build || failed=1
  run_suite build-sanitize -DDEMOS_SANITIZE=ON -DDEMOS_BENCH=OFF || failed=1
  # The core's and the programs' unit tests on arm64, and its frames against
  # build/'s; what needs a window or OpenGL stays with the native builds.
  run_suite build-arm64 -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/aarch64-linux-gnu.cmake" \
    -DDEMOS_BENCH=OFF -DDEMOS_NATIVE_FRAME_CHECKSUMS="$REPO_ROOT/build/tests/frame_checksums" \
    || failed=1
  # The web pages (Emscripten): the WebAssembly core's frames compared with
  # build/'s, both pages run in headless Chromium.
  run_suite build-web -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_BUILD_TYPE=Release \
    -DDEMOS_NATIVE_FRAME_CHECKSUMS="$REPO_ROOT/build/tests/frame_checksums" || failed=1
  # Windows (MinGW-w64): the core's and the programs' tests under wine, in
  # a prefix of the build's own, and its frames against build/'s.
  run_suite build-windows -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/x86_64-w64-mingw32.cmake" \
    -DDEMOS_BENCH=OFF -DDEMOS_NATIVE_FRAME_CHECKSUMS="$REPO_ROOT/build/tests/frame_checksums" \
    || failed=1
  echo
  printf '%s\n' "${SUMMARIES[@]}"
  if [[ "$failed" -ne 0 ]]; then
    echo "test: FAILED" >&2
    return 1
  fi
  echo "test: all passed"
}

main "$@"
