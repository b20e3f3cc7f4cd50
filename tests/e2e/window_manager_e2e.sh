#!/usr/bin/env bash
# End-to-end test of the programs under a window manager (openbox), as on a
# desktop:
#  - swirl's client area, not its frame, is at (32, 32), 800 x 600;
#  - a key already down when a program's window gets the focus back is no
#    press: Escape pressed in another window and still held when swirl (or
#    worms) is activated does not end it; released and pressed again, it does.
#    Both with the keyboard's auto-repeat fast (repeats arrive while the
#    focus is on its way: they are no press either) and with it off (the
#    only release of the held key is the one that makes the next press
#    count).
# Usage: window_manager_e2e.sh PATH/TO/swirl PATH/TO/worms
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

SWIRL="${1:?usage: window_manager_e2e.sh PATH/TO/swirl PATH/TO/worms}"
WORMS="${2:?usage: window_manager_e2e.sh PATH/TO/swirl PATH/TO/worms}"

# How long a program is watched for not ending: many frames at 60 per second.
STILL_RUNNING_SECONDS=1

# start_other_window: a second client to take the focus from the program.
start_other_window() {
  start_bounded 60 "$E2E_WORK/other.log" xmessage -name e2e-other -title e2e-other "another window"
  OTHER_WINDOW="$(find_window_named e2e-other)"
  wait_until_managed "$OTHER_WINDOW"
}

# check_held_across_focus NAME WINDOW PRESS: Escape goes down while the other
# window has the focus and stays down while NAME's window is activated; NAME
# must go on. After the release, PRESS (a shell command) must end it with 0.
check_held_across_focus() {
  local name="$1" window="$2" press="$3" status
  focus_window "$OTHER_WINDOW"
  timeout -k 1 5 xdotool keydown Escape || fail "xdotool could not press Escape"
  # A program that takes the held key for a press may end while its window
  # is still being activated: that is said, not the activation's failure.
  if ! (focus_window "$window") 2>"$E2E_WORK/focus.log"; then
    status="$(wait_for_end "$name" 0)"
    timeout -k 1 5 xdotool keyup Escape || fail "xdotool could not release Escape"
    [[ "$status" == running ]] || fail "$name ended ($status) on an Escape that was already down when it got the focus ($REPEAT)"
    fail "$(sed -n 's/^FAIL: //p' "$E2E_WORK/focus.log")"
  fi
  sleep "$STILL_RUNNING_SECONDS"
  status="$(wait_for_end "$name" 0)"
  timeout -k 1 5 xdotool keyup Escape || fail "xdotool could not release Escape"
  [[ "$status" == running ]] \
    || fail "$name ended ($status) on an Escape that was already down when it got the focus ($REPEAT)"
  sleep 0.2
  program_running "$name" || fail "$name ended when the held Escape was released ($REPEAT): $(wait_for_end "$name" 0)"
  note "$name: Escape held across the focus change is no press ($REPEAT)"
  eval "$press"
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] \
    || fail "a fresh Escape should end $name with status 0 within $(( END_LIMIT_MS / 1000 )) s ($REPEAT), got: $status"
  note "$name: a fresh Escape ends it with 0"
}

# set_auto_repeat fast|off: the X server's auto-repeat for every key, in
# $REPEAT for the messages. Fast repeats start 30 ms after the press, well
# before a focus change is through.
set_auto_repeat() {
  case "$1" in
    fast) timeout -k 1 5 xset r on r rate 30 50 || fail "xset could not set the auto-repeat" ;;
    off) timeout -k 1 5 xset r off || fail "xset could not turn the auto-repeat off" ;;
  esac
  REPEAT="auto-repeat $1"
}

check_swirl_and_worms() {
  local window
  set_auto_repeat "$1"
  start_program swirl 40 "$SWIRL"
  window="$(find_window swirl)"
  wait_until_managed "$window"
  check_swirl_client_area "$window" "under openbox"
  check_held_across_focus swirl "$window" 'timeout -k 1 5 xdotool key Escape'

  start_program worms 40 "$WORMS"
  window="$(find_window worms)"
  wait_until_managed "$window"
  check_held_across_focus worms "$window" 'hold_key Escape "$ESCAPE_HOLD_SECONDS"'
}

main() {
  e2e_init window_manager
  start_xvfb 1024x768x24
  start_window_manager
  start_other_window
  check_swirl_and_worms fast
  check_swirl_and_worms off
  note "PASS"
}

main "$@"
