#!/usr/bin/env bash
# A storm of what a desktop does to a window, on a private X server with a
# window manager: a thousand random key presses (never Escape), the focus
# taken by another window and given back, the window minimised and restored,
# moved, and asked to close. Afterwards the program must still run and draw,
# and Escape must still end it with status 0.
# For swirl also: an Escape press it has not yet looked at when its window
# loses the focus is forgotten.
# Usage: storm_e2e.sh swirl|worms PATH/TO/PROGRAM
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_lib.sh"

KIND="${1:?usage: storm_e2e.sh swirl|worms PATH/TO/PROGRAM}"
PROGRAM="${2:?usage: storm_e2e.sh swirl|worms PATH/TO/PROGRAM}"
[[ "$KIND" == swirl || "$KIND" == worms ]] || { echo "FAIL: unknown program kind '$KIND'" >&2; exit 1; }
require_executable "$PROGRAM"

SCREEN_W=1024
SCREEN_H=768
STORM_KEYS=1000
ROUNDS=10
# Keys the programs may see, Escape left out. No Alt, Super or Print: the
# window manager binds those (alone or with others) to actions of its own.
STORM_KEY_NAMES=(
  a b c d e f g h i j k l m n o p q r s t u v w x y z
  0 1 2 3 4 5 6 7 8 9
  space Return Tab BackSpace Delete Insert Home End Prior Next
  Left Right Up Down Shift_L Shift_R Control_L Control_R
  F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12
  comma period slash minus equal semicolon apostrophe bracketleft bracketright
)
# Pixels that must change in half a second (as in the programs' own tests).
if [[ "$KIND" == swirl ]]; then MIN_CHANGED_PIXELS=1000; else MIN_CHANGED_PIXELS=2000; fi
# The seed of the key sequence: printed, and taken from STORM_SEED if set,
# so a failing sequence can be replayed.
SEED="${STORM_SEED:-$(( $(date +%s) % 32768 ))}"

# send_random_keys COUNT: presses and releases COUNT random keys, one
# xdotool call, to whichever window has the focus.
send_random_keys() {
  local count="$1" keys=() i
  for (( i=0; i<count; i++ )); do
    keys+=("${STORM_KEY_NAMES[RANDOM % ${#STORM_KEY_NAMES[@]}]}")
  done
  timeout -k 1 20 xdotool key --delay 2 "${keys[@]}" || fail "xdotool could not send keys"
}

# expect_running WHAT: the program survived WHAT.
expect_running() {
  program_running "$KIND" \
    || fail "$KIND ended after $1: $(wait_for_end "$KIND" 0); its output: $(tail -n 5 "$E2E_WORK/$KIND.log")"
}

# disturb ROUND WINDOW THIEF: one thing a desktop does to the window, with a
# tenth of the keys sent in the middle of it. Says what it did in DISTURBED
# (not printed for a caller to capture: a subshell would not carry the
# random sequence on from one round to the next).
disturb() {
  local round="$1" window="$2" thief="$3" per_round=$(( STORM_KEYS / ROUNDS ))
  case $(( round % 5 )) in
    0)
      send_random_keys "$per_round"
      DISTURBED="keys to its window"
      ;;
    1)
      focus_window "$thief"
      send_random_keys "$per_round"
      focus_window "$window"
      DISTURBED="focus taken by another window and given back"
      ;;
    2)
      timeout -k 1 5 xdotool windowminimize --sync "$window" || fail "could not minimise window $window"
      send_random_keys "$per_round"
      focus_window "$window"  # activating a minimised window restores it
      DISTURBED="minimised and restored"
      ;;
    3)
      # Not --sync: the window manager may keep a full-screen window in place.
      timeout -k 1 5 xdotool windowmove "$window" 150 120 || fail "could not move window $window"
      send_random_keys "$per_round"
      DISTURBED="moved (to $(window_geometry "$window")) and moved back"
      timeout -k 1 5 xdotool windowmove "$window" 0 0 || fail "could not move window $window"
      ;;
    4)
      timeout -k 1 5 wmctrl -c Demo || fail "wmctrl could not ask to close the window titled Demo"
      send_random_keys "$per_round"
      timeout -k 1 5 wmctrl -i -c "$window" || fail "wmctrl could not ask to close window $window"
      DISTURBED="asked twice to close"
      ;;
  esac
}

# run_storm WINDOW THIEF
run_storm() {
  local window="$1" thief="$2" round started round_started
  RANDOM="$SEED"
  started=$(now_ms)
  note "storm: $STORM_KEYS random keys in $ROUNDS rounds (STORM_SEED=$SEED)"
  focus_window "$window"
  for (( round=0; round<ROUNDS; round++ )); do
    round_started=$(now_ms)
    disturb "$round" "$window" "$thief"
    sleep 0.2  # the program's next frames see what the round did
    expect_running "round $(( round + 1 )) of the storm ($DISTURBED)"
    note "round $(( round + 1 )): $DISTURBED; still running ($(( $(now_ms) - round_started )) ms)"
  done
  note "storm over after $(( $(now_ms) - started )) ms"
}

# A client that quits on WM_DELETE_WINDOW gets the same close requests:
# otherwise the program surviving them would prove nothing.
check_close_reaches_thief() {
  local thief="$1" status
  timeout -k 1 5 wmctrl -i -c "$thief" || fail "wmctrl could not ask to close the other window"
  status="$(wait_for_end thief "$END_LIMIT_MS")"
  if [[ "$status" != "exit 0" ]] || ! grep -qx closed "$E2E_WORK/thief.log"; then
    fail "a close request did not reach a test client as WM_DELETE_WINDOW ($status)"
  fi
}

# press_escape_while_stopped PID: Escape reaches the window while the program
# cannot look (stopped), so what follows decides whether the press counts.
press_escape_while_stopped() {
  local pid="$1"
  kill -STOP "$pid"
  timeout -k 1 5 xdotool key Escape || { kill -CONT "$pid"; fail "xdotool could not press Escape"; }
  sleep 0.2
}

# A press of Escape made just before the focus goes elsewhere, not yet
# looked at by the program, is forgotten: made certain by stopping the
# program while it is pressed and the focus changes.
check_unchecked_escape_forgotten() {
  local window="$1" thief="$2" pid status
  pid="$(program_pid "$KIND")"
  focus_window "$window"
  press_escape_while_stopped "$pid"
  focus_window "$thief"
  kill -CONT "$pid"
  sleep 1.5
  status="$(wait_for_end "$KIND" 0)"
  [[ "$status" == "running" ]] \
    || fail "swirl ended ($status) on an Escape pressed just before its window lost the focus: the press should have been forgotten"
  note "Escape pressed just before the focus went elsewhere: forgotten, still running 1.5 s later"
}

# check_escape_ends_after_storm WINDOW: Escape still ends the program with
# status 0; for swirl pressed while it is stopped, which proves that a
# press made then does reach it.
check_escape_ends_after_storm() {
  local window="$1" started status
  focus_window "$window"
  started=$(now_ms)
  if [[ "$KIND" == swirl ]]; then
    press_escape_while_stopped "$(program_pid "$KIND")"
    kill -CONT "$(program_pid "$KIND")"
  else
    hold_key Escape "$ESCAPE_HOLD_SECONDS"
  fi
  status="$(wait_for_end "$KIND" "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] || fail "after the storm Escape should end $KIND with status 0 within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "Escape: exit 0 after $(( $(now_ms) - started )) ms"
}

main() {
  local window thief
  e2e_init "storm-$KIND"
  start_xvfb "${SCREEN_W}x${SCREEN_H}x24"
  start_window_manager

  # The other window that takes the focus, in a corner out of swirl's way.
  start_program thief 60 "$E2E_PYTHON" "$E2E_TOOL" close-probe storm-focus-thief
  thief="$(find_window_named storm-focus-thief)"
  wait_until_managed "$thief"
  timeout -k 1 5 xdotool windowmove "$thief" 880 660 || fail "could not move the other window"

  start_program "$KIND" 60 "$PROGRAM"
  window="$(find_window "$KIND")"
  wait_until_managed "$window"
  run_storm "$window" "$thief"

  focus_window "$window"
  sleep 0.5  # a restored window is drawn again by the next frame
  check_still_draws "$KIND" "$(visible_area "$window" "$SCREEN_W" "$SCREEN_H")" "$MIN_CHANGED_PIXELS"
  if [[ "$KIND" == swirl ]]; then
    check_unchecked_escape_forgotten "$window" "$thief"
  fi
  check_escape_ends_after_storm "$window"
  check_close_reaches_thief "$thief"
  note "PASS"
}

main "$@"
