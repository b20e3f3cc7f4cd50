#!/usr/bin/env bash
# End-to-end test of the Windows programs under wine, on private X servers,
# driven like a user would, with the same checks as the native programs':
#  - swirl: its client area 800 x 600 at (32, 32), trails in a screenshot,
#    a close request through the window manager (openbox) leaves it
#    running, Escape ends it with status 0; started from a terminal,
#    SIGINT (which wine hands to the console's handler) with 130;
#  - from a terminal, as a user meets them there: a ^C typed in the
#    terminal `wine swirl.exe` (or worms.exe) runs in ends it with 130; the
#    core's one-line message on a failure reaches the terminal, both when
#    wine hands the program the terminal itself and when the program
#    attaches to the console of the cmd that started it; the failure to
#    reach a display is named, not "(Success)";
#  - worms: on a 1024x768 screen its window covers the screen, the pointer
#    goes to the centre, tracks build up, a close request leaves it
#    running, Escape held ends it with 0;
#  - on scaled displays (the prefix's desktop at 192 and 144 DPI): swirl's
#    client area and its place scale with the DPI (1600 x 1200 at (64, 64);
#    1200 x 900 at (48, 48)), at 192 DPI every picture pixel a 2 x 2 block,
#    trails drawn either way; worms still covers the screen;
#  - worms on a 1280x1024 screen without that mode: the picture scaled to
#    1280x960 between black bands;
#  - worms on Xorg's dummy driver, which offers 1024x768: the display mode
#    switched while it runs, the desktop's back while another program has
#    the focus and worms' again once it is active, and the desktop's back
#    after Escape; and back too when worms is killed by SIGTERM or SIGHUP
#    (wine turns neither into anything worms sees: its guard process puts
#    the mode back), and when the session ends (`wineboot --end-session`:
#    WM_ENDSESSION, exit 143) (skipped, saying so, where Xorg cannot be
#    started: without root).
# Each X server gets a wine prefix of its own, started on that display; every
# wine process of it is ended on the way out.
# Usage: windows_e2e.sh PATH/TO/swirl.exe PATH/TO/worms.exe
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/worms_lib.sh"

SWIRL="${1:?usage: windows_e2e.sh PATH/TO/swirl.exe PATH/TO/worms.exe}"
WORMS="${2:?usage: windows_e2e.sh PATH/TO/swirl.exe PATH/TO/worms.exe}"
WINE_RUN="$E2E_DIR/../../scripts/wine-run.sh"
PREFIXES=()

windows_cleanup() {
  local prefix
  e2e_cleanup
  for prefix in "${PREFIXES[@]}"; do bash "$WINE_RUN" --stop "$prefix"; done
}

# start_wine NAME: a prefix of its own for the X server on $DISPLAY.
start_wine() {
  export DEMOS_WINEPREFIX="$E2E_WORK/wine-$1"
  PREFIXES+=("$DEMOS_WINEPREFIX")
  timeout -k 2 60 bash "$WINE_RUN" --start "$DEMOS_WINEPREFIX" || fail "wine did not start in $DEMOS_WINEPREFIX"
}

check_swirl() {
  local window shown_at pid status
  start_xvfb 1024x768x24
  start_wine swirl
  start_program swirl 60 bash "$WINE_RUN" "$SWIRL"
  window="$(find_window_named Demo)"
  shown_at=$(now_ms)
  check_swirl_client_area "$window" "under wine, with no window manager"
  check_trails_drawn "$shown_at" 800x600+32+32
  screenshot "$E2E_WORK/swirl.ppm"
  start_window_manager
  wait_until_managed "$window"
  check_close_request_is_delivered
  check_close_request_ignored swirl "$window"
  focus_window "$window"
  check_escape_press_ends swirl

  # SIGINT, as from `kill -INT` in another shell: wine hands it to the
  # console's control handlers, and a GUI program has a console under wine
  # only when started from a terminal (wine then gives it one there).
  start_in_terminal swirl-int 60 bash "$WINE_RUN" "$SWIRL"
  find_window_named Demo >/dev/null
  pid="$(program_pid swirl-int)"
  kill -s INT "$pid"
  status="$(wait_for_end swirl-int "$END_LIMIT_MS")"
  [[ "$status" == "exit 130" ]] || fail "after Ctrl+C (SIGINT) swirl should exit with status 130 within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "Ctrl+C: exit 130"
  check_terminal
}

# start_in_terminal NAME SECONDS COMMAND...: start_program, on a pseudo-
# terminal of its own (what it prints in $E2E_WORK/NAME.log);
# type_in_terminal NAME BYTES types there.
start_in_terminal() {
  local name="$1" seconds="$2"
  shift 2
  rm -f "$E2E_WORK/$name.pid" "$E2E_WORK/$name.status" "$E2E_WORK/$name.keys"
  mkfifo "$E2E_WORK/$name.keys"
  start_bounded "$seconds" "$E2E_WORK/$name.log" \
    python3 "$E2E_TOOL" run-in-terminal "$E2E_WORK/$name.status" "$E2E_WORK/$name.pid" "$E2E_WORK/$name.keys" "$@"
}

type_in_terminal() {
  timeout -k 1 5 bash -c 'printf "$1" >"$2"' type "$2" "$E2E_WORK/$1.keys" \
    || fail "could not type on $1's terminal"
}

# check_ctrl_c_in_terminal NAME PROGRAM.exe: `wine PROGRAM.exe` in a
# terminal, a ^C typed there once its window is up: exit 130.
check_ctrl_c_in_terminal() {
  local name="$1" program="$2" status
  start_in_terminal "$name" 60 bash "$WINE_RUN" "$program"
  find_window_named Demo >/dev/null
  type_in_terminal "$name" '\003'
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  [[ "$status" == "exit 130" ]] \
    || fail "a ^C in the terminal $name was started from should end it with 130 within $(( END_LIMIT_MS / 1000 )) s, got: $status; terminal: $(python3 "$E2E_TOOL" terminal-text "$E2E_WORK/$name.log")"
  note "$name: ^C in its terminal: exit 130"
}

# check_failure_said_in_terminal NAME HOW COMMAND...: COMMAND, run in a
# terminal without DISPLAY (wine can then reach no X server), must end
# with 1, the terminal showing the core's line once and naming the cause.
check_failure_said_in_terminal() {
  local name="$1" how="$2" status shown expected
  shift 2
  expected="swirl: cannot open the display (wine has no display driver: is an X server running, and DISPLAY set?)"
  start_in_terminal "$name" 60 env -u DISPLAY "$@"
  status="$(wait_for_end "$name" 30000)"
  shown="$(python3 "$E2E_TOOL" terminal-text "$E2E_WORK/$name.log")"
  [[ "$status" == "exit 1" ]] || fail "$how: swirl without a display should exit with 1, got: $status; terminal: $shown"
  [[ "$shown" == *"$expected"* ]] || fail "$how: the terminal shows '$shown', expected it to hold '$expected'"
  [[ "$(grep -o 'swirl:' <<<"$shown" | wc -l)" -eq 1 ]] || fail "$how: more than one message: $shown"
  note "$how: exit 1, the terminal shows: $expected"
}

check_terminal() {
  local dir
  check_ctrl_c_in_terminal swirl-terminal "$SWIRL"
  check_failure_said_in_terminal swirl-no-display "wine swirl.exe in a terminal" bash "$WINE_RUN" "$SWIRL"
  # cmd runs in wine's console on the terminal; swirl, a GUI program,
  # attaches to it.
  dir="$(cd "$(dirname "$SWIRL")" && pwd)"
  check_failure_said_in_terminal swirl-cmd-no-display "wine cmd /c swirl.exe in a terminal" \
    bash -c 'cd "$1" && exec bash "$2" cmd /c "$3"' cmd "$dir" "$WINE_RUN" "$(basename "$SWIRL")"
}

# set_prefix_dpi DPI: the DPI of the desktop of the prefix in use (Control
# Panel's scaling; wine reads it when a program starts).
set_prefix_dpi() {
  timeout -k 2 60 bash "$WINE_RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    >"$E2E_WORK/reg-$1.log" 2>&1 || fail "could not set the prefix's DPI to $1: $(tail -n 3 "$E2E_WORK/reg-$1.log")"
}

# check_swirl_at_dpi DPI: at that DPI swirl's client area and its place
# (32, 32) are scaled by DPI / 96; at a whole scale every picture pixel is
# a sharp block of that many pixels square.
check_swirl_at_dpi() {
  local dpi="$1" name="swirl-dpi-$1" place width height window shown_at geometry area shot mixed painted factor status
  place=$(( 32 * dpi / 96 ))
  width=$(( 800 * dpi / 96 ))
  height=$(( 600 * dpi / 96 ))
  area="${width}x${height}+$place+$place"
  start_xvfb 1920x1440x24
  start_wine "dpi-$dpi"
  set_prefix_dpi "$dpi"
  start_program "$name" 60 bash "$WINE_RUN" "$SWIRL"
  window="$(find_window_named Demo)"
  shown_at=$(now_ms)
  geometry="$(window_geometry "$window")"
  [[ "$geometry" == "$place $place $width $height" ]] \
    || fail "at $dpi DPI swirl's client area (x y width height) is '$geometry', expected '$place $place $width $height'"
  note "$dpi DPI: client area $width x $height at ($place, $place)"
  check_trails_drawn "$shown_at" "$area"
  if (( dpi % 96 == 0 )); then
    factor=$(( dpi / 96 ))
    shot="$E2E_WORK/$name.ppm"
    screenshot "$shot" "$area"
    read -r mixed painted < <(python3 "$E2E_TOOL" whole-blocks "$shot" "$factor")
    (( mixed == 0 )) \
      || fail "at $dpi DPI $mixed ${factor} x ${factor} blocks of swirl's picture are not of one colour; see ${shot%.ppm}.png"
    (( painted > 0 )) || fail "at $dpi DPI swirl's picture is black; see ${shot%.ppm}.png"
    note "$dpi DPI: each picture pixel a sharp $factor x $factor block ($painted blocks painted) in ${shot%.ppm}.png"
  fi
  # Escape is tested above; here the prefix, and swirl with it, just ends.
  bash "$WINE_RUN" --stop "$DEMOS_WINEPREFIX"
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  [[ "$status" != running ]] || fail "at $dpi DPI swirl outlived its wine prefix"
}

# Full screen is in physical pixels whatever the DPI: worms covers the screen.
check_worms_at_dpi() {
  local window
  start_xvfb 1024x768x24
  start_window_manager
  start_wine worms-dpi
  set_prefix_dpi 192
  start_program worms-dpi 60 bash "$WINE_RUN" "$WORMS"
  window="$(find_window_named Demo)"
  check_covers_screen "$window" 1024 768
  check_tracks_build_up worms-dpi
  focus_window "$window"
  check_escape_held_ends worms-dpi
}

check_worms() {
  local window
  start_xvfb 1024x768x24
  start_window_manager
  start_wine worms
  timeout -k 1 5 xdotool mousemove 3 3 || fail "xdotool could not move the pointer"
  start_program worms 60 bash "$WINE_RUN" "$WORMS"
  window="$(find_window_named Demo)"
  check_covers_screen "$window" 1024 768
  check_pointer_centred 1024 768
  check_tracks_build_up worms
  check_close_request_ignored worms "$window"
  focus_window "$window"
  check_escape_held_ends worms
  check_ctrl_c_in_terminal worms-terminal "$WORMS"
}

# On a screen without a 1024x768 mode (Xvfb offers only its own size) the
# picture is scaled to the full width, black bands above and below.
check_worms_scaled() {
  local window
  start_xvfb 1280x1024x24
  start_window_manager
  start_wine scaled
  start_program worms-scaled 60 bash "$WINE_RUN" "$WORMS"
  window="$(find_window_named Demo)"
  check_covers_screen "$window" 1280 1024
  check_scaled_between_bands 1280 1024
  focus_window "$window"
  check_escape_held_ends worms-scaled
}

check_worms_mode_switch() {
  local why window
  why="$(dummy_xorg_unavailable)"
  if [[ -n "$why" ]]; then
    echo "SKIP: $E2E_NAME: display-mode switching not tested: $why"
    return 0
  fi
  start_dummy_xorg
  # Wine takes the keyboard focus from a window manager's activation only.
  start_window_manager
  start_wine xorg
  wait_for_screen_mode "1280x1024 1280x1024" "Xorg before worms"
  start_program worms-mode 60 bash "$WINE_RUN" "$WORMS"
  window="$(find_window_named Demo)"
  wait_for_screen_mode "1024x768 1024x768" "while worms runs"
  check_covers_screen "$window" 1024 768
  check_tracks_build_up worms-mode
  check_display_lost_and_back "$window"
  focus_window "$window"
  check_escape_held_ends worms-mode
  wait_for_screen_mode "1280x1024 1280x1024" "after Escape"
  check_mode_back_after_signal TERM
  check_mode_back_after_signal HUP
  check_mode_back_after_session_end
}

# start_worms_in_its_mode NAME: worms started, its window up and the display
# in its mode.
start_worms_in_its_mode() {
  start_program "$1" 60 bash "$WINE_RUN" "$WORMS"
  find_window_named Demo >/dev/null
  wait_for_screen_mode "1024x768 1024x768" "$1 running"
}

# wait_for_desktop_mode WHAT: the desktop's mode back, waited for as long as
# a program may take to end.
wait_for_desktop_mode() {
  wait_until "$END_LIMIT_MS" screen_mode_is "1280x1024 1280x1024" \
    || fail "$1: the screen (size, mode) is '$MODE', expected the desktop's '1280x1024 1280x1024'"
}

# check_mode_back_after_signal SIGNAL: worms dies of the signal (under wine
# it cannot do otherwise); the desktop's mode must come back all the same.
check_mode_back_after_signal() {
  local name="worms-$1" status
  start_worms_in_its_mode "$name"
  kill -s "$1" "$(program_pid "$name")"
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  [[ "$status" != running ]] || fail "worms still runs after SIG$1"
  wait_for_desktop_mode "after SIG$1 ($status)"
  note "SIG$1: worms ended ($status), the desktop's mode back"
}

# The session ending (wine's end of session: WM_QUERYENDSESSION, then
# WM_ENDSESSION) ends worms with 143, the desktop's mode back.
check_mode_back_after_session_end() {
  local status
  start_worms_in_its_mode worms-session
  timeout -k 2 60 bash "$WINE_RUN" wineboot --end-session >"$E2E_WORK/end-session.log" 2>&1 \
    || fail "wineboot --end-session failed: $(tail -n 3 "$E2E_WORK/end-session.log")"
  status="$(wait_for_end worms-session "$END_LIMIT_MS")"
  [[ "$status" == "exit 143" ]] || fail "the session's end should end worms with 143, got: $status"
  wait_for_desktop_mode "after the session's end"
  note "the session's end: exit 143, the desktop's mode back"
}

# check_display_lost_and_back WINDOW: another program taking the focus gets
# the desktop's mode (worms minimised meanwhile); worms activated again gets
# its mode back and goes on.
check_display_lost_and_back() {
  local window="$1" other
  start_program other 60 "$E2E_PYTHON" "$E2E_TOOL" close-probe e2e-other-program
  other="$(find_window_named e2e-other-program)"
  wait_until_managed "$other"
  focus_window "$other"
  wait_for_screen_mode "1280x1024 1280x1024" "while another program has the focus"
  program_running worms-mode || fail "worms ended when another program took the focus"
  # Activating the minimised window: the window manager maps it first, and
  # a busy machine may let the first request pass before it is done.
  for _ in 1 2 3; do
    timeout -k 1 5 xdotool windowactivate "$window" >/dev/null 2>&1 || true
    sleep 1
    [[ "$(screen_mode)" == "1024x768 1024x768" ]] && break
  done
  wait_for_screen_mode "1024x768 1024x768" "with worms active again"
  check_covers_screen "$window" 1024 768
}

main() {
  [[ -f "$SWIRL" && -f "$WORMS" ]] || { echo "FAIL: no $SWIRL or $WORMS" >&2; exit 1; }
  e2e_init windows
  trap windows_cleanup EXIT
  check_swirl
  check_worms
  check_swirl_at_dpi 192
  check_swirl_at_dpi 144
  check_worms_at_dpi
  check_worms_scaled
  check_worms_mode_switch
  note "PASS"
}

main "$@"
