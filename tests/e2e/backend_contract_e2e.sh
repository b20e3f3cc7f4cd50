#!/usr/bin/env bash
# The backend contract suite (tests/contract/backend_contract_test.cpp) on
# one place's real display:
#   x11       the desktop backend on a private Xvfb (DEMOS_DISPLAY=x11)
#   wayland   the native Wayland backend as a client of weston (on a
#             private Xvfb; see wayland_lib.sh)
#   windows   the Windows backend under wine on a private Xvfb, in a wine
#             prefix of its own
# then its failed-open case with no display reachable (DISPLAY and
# WAYLAND_DISPLAY unset). The suite's own lines (the deadline lateness, the
# clock's steps, the failed open's message) are printed for the log.
# Usage: backend_contract_e2e.sh PLACE PATH/TO/backend_contract_test[.exe]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wayland_lib.sh"

PLACE="${1:?usage: backend_contract_e2e.sh x11|wayland|windows PATH/TO/backend_contract_test}"
SUITE="${2:?usage: backend_contract_e2e.sh x11|wayland|windows PATH/TO/backend_contract_test}"
WINE_RUN="$E2E_DIR/../../scripts/wine-run.sh"
WINE_PREFIX_STARTED=""
RUNNER=()

contract_cleanup() {
  e2e_cleanup
  [[ -n "$WINE_PREFIX_STARTED" ]] && bash "$WINE_RUN" --stop "$WINE_PREFIX_STARTED"
  return 0
}

# run_suite NAME GTEST_FILTER [ENV...]: the suite bounded, its output in
# NAME.log and on stdout; fails the test if any case fails.
run_suite() {
  local name="$1" filter="$2" status=0
  shift 2
  timeout -k 5 300 env "$@" "${RUNNER[@]}" "$SUITE" --gtest_filter="$filter" \
    >"$E2E_WORK/$name.log" 2>&1 || status=$?
  cat "$E2E_WORK/$name.log"
  [[ "$status" -eq 0 ]] || fail "the contract suite failed on $PLACE ($name, status $status)"
  grep -q '^\[  PASSED  \]' "$E2E_WORK/$name.log" || fail "the contract suite ran no case on $PLACE ($name)"
}

main() {
  e2e_init "backend_contract_$PLACE"
  trap contract_cleanup EXIT
  case "$PLACE" in
    x11)
      start_xvfb 1024x768x24 300
      run_suite with_display '-BackendContractWithoutDisplay.*' -u WAYLAND_DISPLAY DEMOS_DISPLAY=x11
      ;;
    wayland)
      start_weston 1024 768
      run_suite with_display '-BackendContractWithoutDisplay.*' DEMOS_DISPLAY=wayland \
        WAYLAND_DISPLAY="$WESTON_SOCKET" XDG_RUNTIME_DIR="$WESTON_RUNTIME"
      ;;
    windows)
      start_xvfb 1024x768x24 300
      export DEMOS_WINEPREFIX="$E2E_WORK/wine"
      WINE_PREFIX_STARTED="$DEMOS_WINEPREFIX"
      # wine's cold start on a busy machine takes many seconds.
      timeout -k 2 120 bash "$WINE_RUN" --start "$DEMOS_WINEPREFIX" || fail "wine did not start"
      RUNNER=(bash "$WINE_RUN")
      run_suite with_display '-BackendContractWithoutDisplay.*'
      ;;
    *) fail "no place '$PLACE' (x11, wayland or windows)" ;;
  esac
  case "$PLACE" in
    x11)
      run_suite without_display 'BackendContractWithoutDisplay.*' -u DISPLAY -u WAYLAND_DISPLAY \
        DEMOS_CONTRACT_NO_DISPLAY=1
      ;;
    wayland)
      # The Wayland backend itself, asked for alone, with no compositor
      # on the socket it is given.
      note "the Wayland backend cannot read back the compositor's screen: the frame check is skipped there"
      run_suite without_display 'BackendContractWithoutDisplay.*' -u DISPLAY DEMOS_DISPLAY=wayland \
        WAYLAND_DISPLAY=no-compositor-here XDG_RUNTIME_DIR="$WESTON_RUNTIME" DEMOS_CONTRACT_NO_DISPLAY=1
      ;;
    windows)
      # wine itself needs the X server to run at all: what the program says
      # where wine has no display is checked by windows_e2e.sh.
      note "failed open: left to windows_e2e.sh (wine cannot run without a display)"
      ;;
  esac
  note "PASS"
}

main "$@"
