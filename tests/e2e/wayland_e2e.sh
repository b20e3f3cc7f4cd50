#!/usr/bin/env bash
# End-to-end test of both programs as clients of a Wayland compositor
# (weston), through the native Wayland backend, driven like a user would:
#  - with both a Wayland and an X display offered, they take Wayland; with a
#    Wayland display that does not answer, X11; with DEMOS_DISPLAY=x11, X11
#    even where Wayland answers;
#  - swirl: an 800 x 600 window with a title bar (the compositor places it),
#    trails drawn and moving; the close box reaches a plain client but does
#    not end swirl; Escape ends it with 0; SIGTERM with 143;
#  - keys: Escape held when swirl starts, or when its window gets the focus
#    back from another, is no press; released and pressed again, it is;
#  - worms: full screen at the compositor's 1280x1024, the 1024x768 picture
#    scaled to 1280x960 between black bands; Escape held since before the
#    start ignored; Escape held down ends it with 0; SIGTERM with 143;
#  - an output of scale 2: swirl's window 800 x 600 in the output's units
#    (1600 x 1200 pixels), each picture pixel a sharp 2 x 2 block; worms'
#    picture fills the 2048 x 1536 pixels the same way;
#  - the compositor killed under either program: it ends (within END_LIMIT_MS) with
#    status 1 and one line on stderr saying the display was lost.
# Usage: wayland_e2e.sh PATH/TO/swirl PATH/TO/worms PATH/TO/close_probe
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/worms_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wayland_lib.sh"

usage="usage: wayland_e2e.sh PATH/TO/swirl PATH/TO/worms PATH/TO/close_probe"
SWIRL="${1:?$usage}"
WORMS="${2:?$usage}"
CLOSE_PROBE="${3:?$usage}"

MIN_CHANGED_PIXELS=1000
# How long a program is watched for not ending.
STILL_RUNNING_SECONDS=1

# The close box of a window whose client area is BOX ("X Y W H ..."): the
# title bar is 24 pixels high above it, the box 16 pixels in from the right.
close_box_of() {
  local x y w
  read -r x y w _ <<<"$1"
  echo "$(( x + w - 16 )) $(( y - 12 ))"
}

# start_swirl NAME: swirl on weston with DISPLAY still set, its window found;
# SWIRL_BOX is where its client area is.
start_swirl() {
  local name="$1"
  start_wayland_client "$name" 60 "$SWIRL"
  wait_for_box "$name" fill-box 800 600
  SWIRL_BOX="$BOX"
}

# start_probe NAME: the plain client, on Wayland only; PROBE_BOX is where it is.
start_probe() {
  # The probe is SDL's client, not ours: its leaks (SDL's, libdecor's
  # through SDL) are not looked for.
  start_wayland_client "$1" 60 env -u DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" \
    "$CLOSE_PROBE" e2e-probe 240 160
  wait_for_box "$1" "box 0 255 0" 240 160
  PROBE_BOX="$BOX"
  # The title bar takes input a moment after the window first shows.
  sleep 0.5
}

check_swirl_window() {
  local x y started
  started=$(now_ms)
  start_swirl swirl
  no_x_window swirl || fail "with both displays offered swirl opened an X window, not a Wayland one"
  read -r x y _ <<<"$SWIRL_BOX"
  note "swirl took Wayland: an 800 x 600 client area at ($x, $y), no X window"
  # Timed from the start: its window shows some time later.
  check_trails_drawn "$started" "800x600+$x+$y"
  check_animates "$MIN_CHANGED_PIXELS" "800x600+$x+$y"
}

check_close_box() {
  local status clicked
  start_probe probe
  clicked=$(now_ms)
  # shellcheck disable=SC2046  # two numbers
  click $(close_box_of "$PROBE_BOX")
  status="$(wait_for_end probe 10000)"
  note "probe: $status $(( $(now_ms) - clicked )) ms after the click"
  [[ "$status" == "exit 0" ]] && grep -qx closed "$E2E_WORK/probe.log" \
    || fail "a click on the close box did not close a plain Wayland client ($status)"
  # shellcheck disable=SC2046
  click $(close_box_of "$SWIRL_BOX")
  sleep "$STILL_RUNNING_SECONDS"
  program_running swirl || fail "swirl ended on a click on its close box: $(wait_for_end swirl 0)"
  wait_for_box swirl fill-box 800 600
  note "close box: reaches a plain client; swirl goes on"
}

# check_held_escape_ignored NAME: Escape is down (pressed by the caller) as
# NAME gets the keyboard; NAME must go on, also once it is released.
check_held_escape_ignored() {
  local name="$1" status
  sleep "$STILL_RUNNING_SECONDS"
  status="$(wait_for_end "$name" 0)"
  timeout -k 1 5 xdotool keyup Escape || fail "xdotool could not release Escape"
  [[ "$status" == running ]] || fail "$name ended ($status) on an Escape already down when it got the keyboard"
  sleep 0.2
  program_running "$name" || fail "$name ended when the held Escape was released: $(wait_for_end "$name" 0)"
}

check_focus_change() {
  local x y
  start_probe other
  click_into_box "$PROBE_BOX"
  timeout -k 1 5 xdotool keydown Escape || fail "xdotool could not press Escape"
  # Into swirl's client area, away from the probe window.
  read -r x y _ <<<"$SWIRL_BOX"
  click $(( x + 10 )) $(( y + 590 ))
  check_held_escape_ignored swirl
  note "swirl: Escape held while its window got the focus back is no press"
  check_escape_press_ends swirl
}

# click_into_box BOX: a click in the middle of a client area.
click_into_box() {
  local x y w h
  read -r x y w h _ <<<"$1"
  click $(( x + w / 2 )) $(( y + h / 2 ))
}

check_held_at_start() {
  timeout -k 1 5 xdotool keydown Escape || fail "xdotool could not press Escape"
  start_swirl swirl-held
  check_held_escape_ignored swirl-held
  note "swirl: Escape held since before the start is no press"
  check_escape_press_ends swirl-held
}

# check_signal NAME SIGNAL NUMBER: the running program ends with 128 + NUMBER.
check_signal() {
  local name="$1" signal="$2" number="$3" status
  kill "-$signal" "$(program_pid "$name")"
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  [[ "$status" == "exit $(( 128 + number ))" ]] \
    || fail "after SIG$signal $name should exit with status $(( 128 + number )) within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "$name: SIG$signal: exit $(( 128 + number ))"
}

check_falls_back_to_x11() {
  WAYLAND_DISPLAY=e2e-no-such-socket XDG_RUNTIME_DIR="$WESTON_RUNTIME" start_program swirl-x11 30 "$SWIRL"
  find_window swirl-x11 >/dev/null
  note "a Wayland display that does not answer: swirl took X11"
  check_signal swirl-x11 TERM 15
}

# check_forced_x11: X11 where Wayland answers too, when the environment asks.
check_forced_x11() {
  WAYLAND_DISPLAY="$WESTON_SOCKET" XDG_RUNTIME_DIR="$WESTON_RUNTIME" \
    start_program swirl-forced 30 env DEMOS_DISPLAY=x11 "$SWIRL"
  find_window swirl-forced >/dev/null
  note "DEMOS_DISPLAY=x11: swirl took X11 with a Wayland compositor answering"
  check_signal swirl-forced TERM 15
}

# check_scale_2: on an output of scale 2, swirl's window has the apparent
# size of 800 x 600 and worms fills the output, every picture pixel a
# sharp 2 x 2 block.
check_scale_2() {
  local x y mixed shot="$E2E_WORK/scale2-swirl.ppm" painted
  start_wayland_client swirl-scale2 60 env -u DISPLAY "$SWIRL"
  wait_for_box swirl-scale2 fill-box 1600 1200
  read -r x y _ <<<"$BOX"
  note "swirl at scale 2: a 1600 x 1200 pixel client area at ($x, $y)"
  move_pointer 8 1528  # the arrow off the window, on weston's desktop
  sleep 1  # trails to look at
  screenshot "$shot"
  mixed=$(python3 "$E2E_TOOL" blocks "$shot" "$x" "$y" 1600 1200 2)
  [[ "$mixed" == 0 ]] || fail "$mixed of swirl's 2 x 2 blocks at scale 2 are not of one colour; see ${shot%.ppm}.png"
  note "swirl at scale 2: all 480000 2 x 2 blocks sharp in ${shot%.ppm}.png"
  check_signal swirl-scale2 TERM 15
  shot="$E2E_WORK/scale2-worms.ppm"
  start_wayland_client worms-scale2 60 env -u DISPLAY "$WORMS"
  WAIT_INTERVAL=0.5 wait_until 60000 worms_shown "$shot" \
    || { save_png "$shot"; fail "worms painted $painted pixels at scale 2 (need $MIN_PAINTED_PIXELS); see ${shot%.ppm}.png"; }
  mixed=$(python3 "$E2E_TOOL" blocks "$shot" 0 0 2048 1536 2)
  save_png "$shot"
  [[ "$mixed" == 0 ]] || fail "$mixed of worms' 2 x 2 blocks at scale 2 are not of one colour; see ${shot%.ppm}.png"
  note "worms at scale 2: the whole 2048 x 1536 output, $painted pixels painted, every block sharp: ${shot%.ppm}.png"
  check_signal worms-scale2 TERM 15
}

# worms_shown SHOT: a screenshot of the output with worms' tracks on it:
# mostly black (not weston's desktop), with tracks.
worms_shown() {
  program_running worms-scale2 || fail "worms ended at scale 2: $(wait_for_end worms-scale2 0); $(tail -n 3 "$E2E_WORK/worms-scale2.log")"
  grab_screen "$1" 2048x1536+0+0
  painted=$(python3 "$E2E_TOOL" census "$1" | cut -d' ' -f1)
  (( painted >= MIN_PAINTED_PIXELS && painted < 2048 * 1536 / 2 ))
}

check_worms() {
  timeout -k 1 5 xdotool keydown Escape || fail "xdotool could not press Escape"
  start_wayland_client worms 60 "$WORMS"
  check_held_escape_ignored worms
  no_x_window worms || fail "with both displays offered worms opened an X window, not a Wayland one"
  note "worms took Wayland; Escape held since before the start ignored"
  # A Wayland client cannot move the pointer: weston shows it where it was,
  # which must be off the bands for them to read black.
  move_pointer 640 512
  check_scaled_between_bands 1280 1024
  check_escape_held_ends worms
  start_wayland_client worms-term 60 "$WORMS"
  sleep 2
  program_running worms-term || fail "worms ended by itself: $(wait_for_end worms-term 0)"
  check_signal worms-term TERM 15
}

# check_compositor_lost NAME PROGRAM: PROGRAM drawing on the running weston
# when weston is killed.
check_compositor_lost() {
  local name="$1" program="$2" status elapsed
  start_wayland_client "$name" 60 env -u DISPLAY "$program"
  sleep 2
  program_running "$name" || fail "$name ended by itself: $(wait_for_end "$name" 0)"
  kill_weston
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  elapsed=$(( $(now_ms) - WESTON_KILLED_AT ))
  [[ "$status" != running ]] || fail "$name still runs $elapsed ms after its compositor was killed"
  [[ "$status" == "exit 1" ]] || fail "$name should exit with status 1 when its compositor goes, got: $status"
  [[ "$(wc -l <"$E2E_WORK/$name.log")" -eq 1 ]] && grep -q "^$(basename "$program"): lost the display" "$E2E_WORK/$name.log" \
    || fail "$name should say in one line that it lost the display, said: $(head -c 600 "$E2E_WORK/$name.log")"
  note "$name: compositor killed: $status after $elapsed ms: $(cat "$E2E_WORK/$name.log")"
}

main() {
  e2e_init wayland
  require_tools weston
  start_weston 1024 768
  check_swirl_window
  check_close_box
  check_focus_change
  check_held_at_start
  start_swirl swirl-term
  check_signal swirl-term TERM 15
  check_falls_back_to_x11
  check_forced_x11
  start_weston 1024 768 2
  check_scale_2
  start_weston 1280 1024
  check_worms
  check_compositor_lost worms-lost "$WORMS"
  start_weston 1024 768
  check_compositor_lost swirl-lost "$SWIRL"
  note "PASS"
}

main "$@"
