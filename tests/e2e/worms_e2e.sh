#!/usr/bin/env bash
# End-to-end test of the worms painter on private X servers, driven like a
# user would:
#  - without a display it gives up at once: non-zero status, one line on stderr;
#  - on a 1024x768 screen its window covers the screen, the pointer goes to
#    the centre, coloured tracks build up and move, a close request through
#    the window manager does not end it, Escape held down does (status 0);
#  - Escape already held when it starts is ignored until pressed again;
#  - SIGTERM, SIGINT and SIGHUP end it with status 128 + the signal;
#  - on a 1280x1024 screen without a 1024x768 mode the window covers the
#    screen and the picture, scaled to 1280x960, leaves 32 black rows above
#    and below;
#  - on Xorg's dummy driver, which offers 1024x768, the display mode is
#    switched while it runs and restored after Escape and after SIGTERM
#    (skipped, saying so, where Xorg cannot be started: without root);
#  - on a VNC server's X server (Xtigervnc at 1280x1024, which offers
#    1024x768), the mode is switched while it runs and the server's whole
#    configuration, as xrandr tells it, is back after Escape, SIGTERM,
#    SIGINT and SIGHUP, at once and a while later.
# Usage: worms_e2e.sh PATH/TO/worms
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/worms_lib.sh"

WORMS="${1:?usage: worms_e2e.sh PATH/TO/worms}"
require_executable "$WORMS"

# Pixels that must change in half a second: six worms each paint a new
# stretch of track about 50 pixels wide.
MIN_CHANGED_PIXELS=2000

# Escape down before the window opens must not count, even once the window
# has the focus (when the display system may report keys already down).
check_held_escape_ignored() {
  local window status
  timeout -k 1 5 xdotool keydown Escape || fail "xdotool could not press Escape"
  start_program worms-held 20 "$WORMS"
  window="$(find_window worms-held)"
  focus_window "$window"
  sleep 1.5
  status="$(wait_for_end worms-held 0)"
  timeout -k 1 5 xdotool keyup Escape || fail "xdotool could not release Escape"
  [[ "$status" == "running" ]] \
    || fail "worms ended ($status) on an Escape that was already down when it started"
  note "Escape held since before the start: still running 1.5 s later"
  check_escape_held_ends worms-held
}

check_mode_switch_and_restore() {
  local why window pid status
  why="$(dummy_xorg_unavailable)"
  if [[ -n "$why" ]]; then
    echo "SKIP: $E2E_NAME: display-mode switching not tested: $why"
    return 0
  fi
  start_dummy_xorg
  wait_for_screen_mode "1280x1024 1280x1024" "Xorg before worms"

  start_program worms-mode 20 "$WORMS"
  window="$(find_window worms-mode)"
  wait_for_screen_mode "1024x768 1024x768" "while worms runs"
  check_covers_screen "$window" 1024 768
  check_tracks_build_up worms-mode
  give_focus "$window"
  check_escape_held_ends worms-mode
  wait_for_screen_mode "1280x1024 1280x1024" "after Escape"

  start_program worms-mode-term 20 "$WORMS"
  find_window worms-mode-term >/dev/null
  wait_for_screen_mode "1024x768 1024x768" "while worms runs again"
  pid="$(program_pid worms-mode-term)"
  kill -s TERM "$pid"
  status="$(wait_for_end worms-mode-term "$END_LIMIT_MS")"
  [[ "$status" == "exit 143" ]] || fail "after SIGTERM worms should exit with status 143 within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  wait_for_screen_mode "1280x1024 1280x1024" "after SIGTERM"
}

# check_vnc_configuration_restored: each way out gives the VNC server back
# exactly the configuration it had.
check_vnc_configuration_restored() {
  local before after way pid status expected
  start_vnc_server 1280x1024
  wait_for_screen_mode "1280x1024 1280x1024" "Xtigervnc before worms"
  before="$(randr_configuration)"
  for way in Escape TERM INT HUP; do
    start_program "worms-vnc-$way" 30 "$WORMS"
    find_window "worms-vnc-$way" >/dev/null
    wait_for_screen_mode "1024x768 1024x768" "Xtigervnc while worms runs ($way next)"
    if [[ "$way" == Escape ]]; then
      give_focus "$(find_window "worms-vnc-$way")"
      hold_key Escape "$ESCAPE_HOLD_SECONDS"
      expected="exit 0"
    else
      pid="$(program_pid "worms-vnc-$way")"
      kill -s "$way" "$pid"
      case "$way" in TERM) expected="exit 143" ;; INT) expected="exit 130" ;; HUP) expected="exit 129" ;; esac
    fi
    status="$(wait_for_end "worms-vnc-$way" "$END_LIMIT_MS")"
    [[ "$status" == "$expected" ]] || fail "worms on Xtigervnc after $way: $status, expected $expected"
    after="$(randr_configuration)"
    [[ "$after" == "$before" ]] || fail "after $way the VNC server's configuration is not what it was: $(diff <(echo "$before") <(echo "$after") | head -n 20)"
    sleep 2
    after="$(randr_configuration)"
    [[ "$after" == "$before" ]] || fail "2 s after $way the VNC server's configuration changed: $(diff <(echo "$before") <(echo "$after") | head -n 20)"
    note "Xtigervnc: the configuration is back after $way ($status), and 2 s later"
  done
}

main() {
  local window
  e2e_init worms
  check_fails_without_display "$WORMS" "no display" -u DISPLAY -u WAYLAND_DISPLAY

  # The window manager first, as on a desktop: one that arrives later
  # frames a full-screen window like any other.
  start_xvfb 1024x768x24
  start_window_manager
  check_close_request_is_delivered
  timeout -k 1 5 xdotool mousemove 3 3 || fail "xdotool could not move the pointer"
  start_program worms 40 "$WORMS"
  window="$(find_window worms)"
  wait_until_managed "$window"
  check_covers_screen "$window" 1024 768
  check_pointer_centred 1024 768
  check_tracks_build_up worms
  check_animates "$MIN_CHANGED_PIXELS"
  check_close_request_ignored worms "$window"
  focus_window "$window"
  check_escape_held_ends worms

  check_held_escape_ignored
  check_signal_ends worms "$WORMS" TERM 15
  check_signal_ends worms "$WORMS" INT 2
  check_signal_ends worms "$WORMS" HUP 1

  start_xvfb 1280x1024x24
  timeout -k 1 5 xdotool mousemove 3 3 || fail "xdotool could not move the pointer"
  start_program worms-scaled 40 "$WORMS"
  window="$(find_window worms-scaled)"
  check_covers_screen "$window" 1280 1024
  check_pointer_centred 1280 1024
  check_scaled_between_bands 1280 1024
  give_focus "$window"
  check_escape_held_ends worms-scaled

  check_mode_switch_and_restore
  check_vnc_configuration_restored
  note "PASS"
}

main "$@"
