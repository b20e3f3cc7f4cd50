#!/usr/bin/env bash
# Installs what is missing, builds and runs the test suites, one CMake
# preset each (CMakePresets.json), and prints ctest's summary line for each:
#
#   scripts/test.sh            every suite
#   scripts/test.sh NAME...    just those (scripts/test.sh arm64)
#   scripts/test.sh --list     the suites
#
# Fails if any suite fails.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The suites, in the order they run: preset | install profiles | what it is.
# A suite is a configure, build and test preset of its name in
# CMakePresets.json and a line here. The arm64, web and windows suites compare
# their frames with the native build's, which they build themselves
# (cmake/native-checksums.cmake): they need what the native build needs too.
NATIVE_PROFILES="run headless record package desktop-tests"
SUITES=(
  "native|$NATIVE_PROFILES|this machine's build: unit, OpenGL and end-to-end tests, the package"
  "sanitize|$NATIVE_PROFILES|the same with AddressSanitizer and UndefinedBehaviorSanitizer"
  "arm64|$NATIVE_PROFILES arm64|the arm64 cross build's unit tests under qemu, its frames against the native ones"
  "web|$NATIVE_PROFILES web browser|the WebAssembly core's frames against the native ones; the pages in headless Chromium"
  "windows|$NATIVE_PROFILES windows|the Windows cross build's tests under wine, its frames against the native ones"
)

suite_field() {
  local suite
  for suite in "${SUITES[@]}"; do
    if [[ "${suite%%|*}" == "$1" ]]; then
      cut -d '|' -f "$2" <<<"$suite"
      return 0
    fi
  done
  return 1
}

list_suites() {
  local suite
  for suite in "${SUITES[@]}"; do
    printf '%-10s %s\n' "${suite%%|*}" "$(cut -d '|' -f 3 <<<"$suite")"
  done
}

SUMMARIES=()

# run_suite PRESET: configures, builds and runs ctest with that preset.
run_suite() {
  local preset="$1" log status=0 summary started=$SECONDS
  echo "== $preset: configure and build"
  # Called in a condition, so `set -e` does not apply here: check each step.
  if ! (cd "$REPO_ROOT" && cmake --preset "$preset" && cmake --build --preset "$preset"); then
    SUMMARIES+=("$preset: build failed")
    return 1
  fi
  echo "== $preset: ctest"
  log="$(mktemp)"
  (cd "$REPO_ROOT" && ctest --preset "$preset") 2>&1 | tee "$log" || status=$?
  summary="$(grep -E '^[0-9]+% tests passed' "$log" || echo "no ctest summary (ctest status $status)")"
  rm -f "$log"
  SUMMARIES+=("$preset: $summary (build and tests $(( SECONDS - started )) s)")
  return "$status"
}

main() {
  local failed=0 suite suites=() profiles=()
  if [[ "${1:-}" == --list ]]; then
    list_suites
    return 0
  fi
  if [[ $# -eq 0 ]]; then
    for suite in "${SUITES[@]}"; do suites+=("${suite%%|*}"); done
  else
    for suite in "$@"; do
      suite_field "$suite" 1 >/dev/null || {
        echo "test: no suite '$suite'; the suites are:" >&2
        list_suites >&2
        return 2
      }
      suites+=("$suite")
    done
  fi
  for suite in "${suites[@]}"; do
    # shellcheck disable=SC2207  # profile names are single words
    profiles+=($(suite_field "$suite" 2))
  done
  bash "$REPO_ROOT/scripts/install-deps.sh" "${profiles[@]}"
  for suite in "${suites[@]}"; do
    run_suite "$suite" || failed=1
  done
  echo
  printf '%s\n' "${SUMMARIES[@]}"
  if [[ "$failed" -ne 0 ]]; then
    echo "test: FAILED" >&2
    return 1
  fi
  echo "test: all passed"
}

main "$@"
