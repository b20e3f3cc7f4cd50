#!/usr/bin/env bash
# Both programs on an X server without GLX (as over ssh -X or on many VNC
# servers): frames reach the window as images, so they run there. The
# window's content read back after hundreds of frames is exactly the
# compositor's frame in the window's own pixels, 1:1 and scaled to fit, at
# depths 24, 16 and 30; the real programs show their pictures and end on
# Escape. On a depth-8 server, which has no TrueColor visual they can
# draw in, they refuse in one line.
# Usage: x11_e2e.sh PATH/TO/x11_window_test PATH/TO/swirl PATH/TO/worms
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/worms_lib.sh"

WINDOW_TEST="${1:?usage: x11_e2e.sh PATH/TO/x11_window_test PATH/TO/swirl PATH/TO/worms}"
SWIRL="${2:?}"
WORMS="${3:?}"

# The read-back test on the server DISPLAY names.
check_window_contents() {
  timeout -k 5 240 "$WINDOW_TEST" --gtest_brief=1 >"$E2E_WORK/window_test.log" 2>&1 \
    || fail "the window's content differs from the frames on $1: $(tail -n 20 "$E2E_WORK/window_test.log")"
  note "window content equals the frames ($1)"
}

check_swirl_runs() {
  local window shown_at
  start_program swirl 60 "$SWIRL"
  window="$(find_window swirl)"
  shown_at=$(now_ms)
  check_swirl_client_area "$window" "with no window manager"
  check_trails_drawn "$shown_at" 800x600+32+32
  give_focus "$window"
  check_escape_press_ends swirl
}

# check_refused_at_depth_8: the programs end at once with exit 1 and one
# line of their own, never showing wrong colours.
check_refused_at_depth_8() {
  local program status
  for program in "$SWIRL" "$WORMS"; do
    status=0
    timeout -k 1 20 "$program" >"$E2E_WORK/depth8.out" 2>"$E2E_WORK/depth8.err" || status=$?
    [[ "$status" -eq 1 ]] || fail "$(basename "$program") at depth 8 ended with status $status, not 1"
    [[ "$(wc -l <"$E2E_WORK/depth8.err")" -eq 1 ]] && grep -q "^$(basename "$program"): cannot show the pictures" "$E2E_WORK/depth8.err" \
      || fail "$(basename "$program") at depth 8 should refuse in one line, said: $(head -c 600 "$E2E_WORK/depth8.err")"
    note "depth 8: $(cat "$E2E_WORK/depth8.err")"
  done
}

main() {
  local window depth
  e2e_init x11
  XVFB_ARGS="-extension GLX" start_xvfb 1024x768x24 600
  if timeout -k 1 5 xdpyinfo | grep -q GLX; then fail "the X server offers GLX though asked not to"; fi
  check_window_contents "1024x768, no GLX"
  check_swirl_runs
  start_program worms 60 "$WORMS"
  window="$(find_window worms)"
  check_tracks_build_up worms
  give_focus "$window"
  check_escape_held_ends worms
  XVFB_ARGS="-extension GLX" start_xvfb 1280x1024x24 600
  check_window_contents "1280x1024: worms scaled to fit"
  for depth in 16 30; do
    XVFB_ARGS="-extension GLX" start_xvfb "1024x768x$depth" 600
    check_window_contents "1024x768 at depth $depth"
  done
  XVFB_ARGS="-extension GLX" start_xvfb 1280x1024x16 600
  check_window_contents "1280x1024 at depth 16: worms scaled to fit"
  start_xvfb 1024x768x8
  check_refused_at_depth_8
  note "PASS"
}

main "$@"
