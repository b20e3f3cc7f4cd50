#!/usr/bin/env bash
# End-to-end test of the swirl program on a private X server: its window,
# its picture, and every way it can (and must not) end.
# Usage: swirl_e2e.sh PATH/TO/swirl
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

SWIRL="${1:?usage: swirl_e2e.sh PATH/TO/swirl}"
require_executable "$SWIRL"

# Pixels that must change in half a second: the whole background shifts
# colour every tenth of a second, and the trails move.
MIN_CHANGED_PIXELS=1000

main() {
  local window shown_at
  e2e_init swirl
  check_fails_without_display "$SWIRL" "no display" -u DISPLAY -u WAYLAND_DISPLAY
  start_xvfb 1024x768x24

  start_program swirl 40 "$SWIRL"
  window="$(find_window swirl)"
  shown_at=$(now_ms)
  check_swirl_client_area "$window" "with no window manager"
  check_trails_drawn "$shown_at" 800x600+32+32
  check_animates "$MIN_CHANGED_PIXELS" 800x600+32+32
  start_window_manager
  wait_until_managed "$window"
  check_close_request_is_delivered
  check_close_request_ignored swirl "$window"
  focus_window "$window"
  check_escape_press_ends swirl

  check_signal_ends swirl "$SWIRL" TERM 15
  check_signal_ends swirl "$SWIRL" INT 2
  note "PASS"
}

main "$@"
