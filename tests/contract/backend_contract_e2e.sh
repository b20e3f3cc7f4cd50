#!/usr/bin/env bash
# The backend contract suite (tests/contract/backend_contract_test.cpp) on
# one place's real display:
#   x11       the X11 backend on a private Xvfb (DEMOS_DISPLAY=x11)
#   wayland   the native Wayland backend as a client of weston (on a
#             private Xvfb; see wayland_lib.sh)
#   windows   the Windows backend under wine on a private Xvfb, in a wine
#             prefix of its own
# then, with input from here, a key held and released (xdotool on the X
# server; weston passes it on) and, under a window manager (X11 and
# wine's windows there), a close request; then the failed open with no
# display reachable (DISPLAY and WAYLAND_DISPLAY unset; on Wayland, the
# Wayland backend given a socket nobody answers on). The Wayland backend
# cannot read back the compositor's screen: the suite finds its frames in
# screenshots taken here. Wayland's close box is checked by wayland_e2e.sh,
# which finds the window's title bar in screenshots. The suite's own lines (the deadline lateness,
# the clock's steps, the failed open's message) are printed for the log.
# Usage: backend_contract_e2e.sh PLACE PATH/TO/backend_contract_test[.exe]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/wayland_lib.sh"

PLACE="${1:?usage: backend_contract_e2e.sh x11|wayland|windows PATH/TO/backend_contract_test}"
SUITE="${2:?usage: backend_contract_e2e.sh x11|wayland|windows PATH/TO/backend_contract_test}"
WINE_RUN="$E2E_DIR/../../scripts/wine-run.sh"
WINE_PREFIX_STARTED=""
RUNNER=()
# The cases that need nothing from here.
WITHOUT_INPUT='-BackendContractWithoutDisplay.*:BackendContract.KeysAndCloseRequestFromOutside'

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

# run_suite_taking_screenshots NAME GTEST_FILTER [ENV...]: run_suite for a
# backend that cannot read its display back: the suite asks for
# screenshots of the whole screen (shot-N.request) and finds its window in
# them (shot-N.ppm, each written whole before it shows under that name).
run_suite_taking_screenshots() {
  local name="$1" filter="$2" shots="$E2E_WORK/screenshots" request status
  shift 2
  mkdir -p "$shots"
  start_program "$name" 300 env "$@" DEMOS_CONTRACT_SCREENSHOT_DIR="$shots" "${RUNNER[@]}" "$SUITE" \
    --gtest_filter="$filter"
  # Bounded by the suite's own time limit: it ends, or is ended, by then.
  while program_running "$name"; do
    for request in "$shots"/*.request; do
      [[ -e "$request" && ! -e "${request%.request}.ppm" ]] || continue
      grab_screen "$shots/taking.ppm"
      mv "$shots/taking.ppm" "${request%.request}.ppm"
    done
    sleep 0.05
  done
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  cat "$E2E_WORK/$name.log"
  [[ "$status" == "exit 0" ]] || fail "the contract suite failed on $PLACE ($name, $status)"
  grep -q '^\[  PASSED  \]' "$E2E_WORK/$name.log" || fail "the contract suite ran no case on $PLACE ($name)"
}

# waiting_for_runner NAME FILE: the suite has left FILE; 2 once it has ended.
waiting_for_runner() {
  [[ -e "$2" ]] && return 0
  program_running "$1" || return 2
  return 1
}

# run_with_input CLOSE [ENV...]: the suite's input case, a key held 1.5 s
# sent to it once it says it is ready, and a close request to its window
# when CLOSE is "close" (a window manager must run).
run_with_input() {
  local close="$1" input="$E2E_WORK/input" status=0 window
  shift
  mkdir -p "$input"
  local close_env=()
  [[ "$close" == close ]] && close_env=(DEMOS_CONTRACT_CLOSE=1)
  start_program input 300 env "$@" "${close_env[@]}" DEMOS_CONTRACT_INPUT_DIR="$input" "${RUNNER[@]}" "$SUITE" \
    --gtest_filter=BackendContract.KeysAndCloseRequestFromOutside
  WAIT_INTERVAL=0.1 wait_until 120000 waiting_for_runner input "$input/ready-for-keys" || status=$?
  [[ "$status" -eq 0 ]] || fail "the suite never got ready for keys: $(tail -n 20 "$E2E_WORK/input.log")"
  timeout -k 1 5 xdotool keydown a || fail "xdotool could not press a key"
  sleep 1.5
  timeout -k 1 5 xdotool keyup a || fail "xdotool could not release a key"
  if [[ "$close" == close ]]; then
    WAIT_INTERVAL=0.1 wait_until 120000 waiting_for_runner input "$input/ready-for-close" || status=$?
    [[ "$status" -eq 0 ]] || fail "the suite never got ready for the close request: $(tail -n 20 "$E2E_WORK/input.log")"
    if [[ "$PLACE" == windows ]]; then
      window="$(find_window_named Demo)"  # wine's own process, not the one started here
    else
      window="$(find_window input)"
    fi
    timeout -k 1 5 wmctrl -i -c "$window" || fail "wmctrl could not ask to close the suite's window"
    # Delivered once the window manager has passed it on: a round trip
    # to the server after it is enough, and a moment more is generous.
    timeout -k 1 5 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null
    sleep 0.5
    touch "$input/close-sent"
  fi
  status="$(wait_for_end input 120000)"
  cat "$E2E_WORK/input.log"
  [[ "$status" == "exit 0" ]] || fail "the contract suite's input case failed on $PLACE ($status)"
}

main() {
  e2e_init "backend_contract_$PLACE"
  trap contract_cleanup EXIT
  case "$PLACE" in
    x11)
      start_xvfb 1024x768x24 300
      run_suite with_display "$WITHOUT_INPUT" -u WAYLAND_DISPLAY DEMOS_DISPLAY=x11
      # A window manager that passes close requests on, proven to on a plain client.
      start_window_manager
      check_close_request_is_delivered
      run_with_input close -u WAYLAND_DISPLAY DEMOS_DISPLAY=x11
      ;;
    wayland)
      start_weston 1024 768
      # Full stacks in a sanitizer build, so that the suppressions tell
      # libdecor's allocations from ours (as start_wayland_client does).
      local wayland_env=(DEMOS_DISPLAY=wayland WAYLAND_DISPLAY="$WESTON_SOCKET" XDG_RUNTIME_DIR="$WESTON_RUNTIME"
                         ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0")
      # The pointer where no 800 x 600 window placed by weston reaches
      # (its right edge, below the panel), so that weston's cursor is not
      # in the window in the screenshots.
      move_pointer 1015 60
      run_suite_taking_screenshots with_display "$WITHOUT_INPUT" "${wayland_env[@]}"
      run_with_input no-close "${wayland_env[@]}"
      ;;
    windows)
      start_xvfb 1024x768x24 300
      export DEMOS_WINEPREFIX="$E2E_WORK/wine"
      WINE_PREFIX_STARTED="$DEMOS_WINEPREFIX"
      # wine's cold start on a busy machine takes many seconds.
      timeout -k 2 120 bash "$WINE_RUN" --start "$DEMOS_WINEPREFIX" || fail "wine did not start"
      RUNNER=(bash "$WINE_RUN")
      run_suite with_display "$WITHOUT_INPUT"
      start_window_manager
      check_close_request_is_delivered
      run_with_input close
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
      run_suite without_display 'BackendContractWithoutDisplay.*' -u DISPLAY DEMOS_DISPLAY=wayland \
        WAYLAND_DISPLAY=no-compositor-here XDG_RUNTIME_DIR="$WESTON_RUNTIME" DEMOS_CONTRACT_NO_DISPLAY=1
      ;;
    windows)
      # wine, in the prefix started on the X server, then has no display
      # driver for the program.
      run_suite without_display 'BackendContractWithoutDisplay.*' -u DISPLAY -u WAYLAND_DISPLAY \
        DEMOS_CONTRACT_NO_DISPLAY=1
      ;;
  esac
  note "PASS"
}

main "$@"
