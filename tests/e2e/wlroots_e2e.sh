#!/usr/bin/env bash
# End-to-end test of both programs under wlroots compositors started
# headless as a user that is not root: sway (tiling) and cage (a kiosk),
# keys from a virtual keyboard (wtype), screenshots with grim.
#  - sway, worms: opened while a virtual keyboard holds Escape (the keys of
#    wl_keyboard.enter may come before any keymap), it neither crashes nor
#    ends; full screen over the 1280x720 output, the 1024x768 picture scaled
#    to 960x720 between black bands; released and held again, Escape ends
#    it with 0;
#  - sway, swirl: a floating window of 800 x 600 (its one size), trails drawn
#    and moving; the close request (swaymsg kill) ignored; Escape held in
#    another window while swirl's gets the focus is no press; pressed again
#    it ends swirl with 0;
#  - cage, swirl: its picture on the screen (cage asks the client to draw its
#    own title bar), trails drawn and moving; SIGTERM ends it with 143;
#  - worms hidden (another workspace: no frame callbacks) keeps its pace;
#  - the compositor killed: swirl while it opens (its first roundtrip) and
#    worms while it runs under sway, swirl under cage: each ends with status
#    1 and one line saying the display was lost, within KILLED_LIMIT_MS.
# Usage: wlroots_e2e.sh PATH/TO/swirl PATH/TO/worms [SANITIZE]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wlroots_lib.sh"

usage="usage: wlroots_e2e.sh PATH/TO/swirl PATH/TO/worms [SANITIZE]"
SWIRL="${1:?$usage}"
WORMS="${2:?$usage}"
SANITIZE="${3:-OFF}"

MIN_CHANGED_PIXELS=1000
MIN_WORMS_PAINTED=20000
# How long a program is watched for not ending.
STILL_RUNNING_SECONDS=1
# How soon a program must end once its compositor is killed; a sanitizer
# build's exit (LeakSanitizer scans all its memory) may take as long as any
# end (END_LIMIT_MS).
KILLED_LIMIT_MS=1000
[[ "$SANITIZE" == ON ]] && KILLED_LIMIT_MS=$END_LIMIT_MS

# start_client NAME PROGRAM: the program as a Wayland client of the
# compositor, as the user.
start_client() {
  start_program "$1" 60 "${RUN_AS[@]}" env -i PATH="/usr/bin:/bin" HOME=/nonexistent \
    XDG_RUNTIME_DIR="$WL_RUNTIME" WAYLAND_DISPLAY="$WL_SOCKET" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" "$2"
}

# check_still_running NAME WHY: NAME goes on for STILL_RUNNING_SECONDS.
check_still_running() {
  sleep "$STILL_RUNNING_SECONDS"
  program_running "$1" || fail "$1 ended $2: $(wait_for_end "$1" 0); $(tail -n 3 "$E2E_WORK/$1.log")"
}

# check_ends NAME STATUS WHY
check_ends() {
  local status
  status="$(wait_for_end "$1" "$END_LIMIT_MS")"
  [[ "$status" == "$2" ]] || fail "$3 should end $1 with '$2' within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "$1: $3: $status"
}

# check_display_lost NAME PROGRAM: the compositor was just killed under it.
check_display_lost() {
  local name="$1" program="$2" status elapsed
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  elapsed=$(( $(now_ms) - COMPOSITOR_KILLED_AT ))
  [[ "$status" != running ]] || fail "$name still runs $elapsed ms after its compositor was killed"
  [[ "$status" == "exit 1" ]] || fail "$name should exit with status 1 when its compositor goes, got: $status"
  [[ "$(wc -l <"$E2E_WORK/$name.log")" -eq 1 ]] && grep -q "^$(basename "$program"): lost the display" "$E2E_WORK/$name.log" \
    || fail "$name should say in one line that it lost the display, said: $(head -c 600 "$E2E_WORK/$name.log")"
  (( elapsed <= KILLED_LIMIT_MS )) || fail "$name took $elapsed ms to end after its compositor was killed (limit $KILLED_LIMIT_MS ms)"
  note "$name: compositor killed: $status after $elapsed ms: $(cat "$E2E_WORK/$name.log")"
}

check_worms_under_sway() {
  local holder x y w h count shot="$E2E_WORK/sway-worms.ppm"
  # A crash once: Escape held by a virtual keyboard, worms started
  # while it is down, the only keyboard the seat has. Held long enough for
  # a slow start on a busy machine.
  hold_escape 20 &
  holder=$!
  WAIT_INTERVAL=0.05 wait_until 15000 seat_has_keyboard || fail "wtype's keyboard did not appear within 15 s"
  start_client worms "$WORMS"
  wait_for_node worms '^con 1 0 0 1280 720 0 0 1280 720 1$'
  note "worms: full screen over the 1280x720 output, focused"
  kill -0 "$holder" 2>/dev/null || fail "Escape was released before worms had the keyboard: too slow a start to test"
  wait "$holder" || fail "wtype could not hold Escape"
  check_still_running worms "on an Escape already down when it got the keyboard"
  note "worms: Escape held since before the start neither crashed nor ended it"
  # The picture scaled to 960x720, centred: black bands of 160 columns.
  WAIT_INTERVAL=0.5 wait_until 10000 worms_painted "$shot" || true
  save_png "$shot"
  read -r x y w h count <<<"$PAINTED"
  (( count >= MIN_WORMS_PAINTED )) || fail "worms painted $count pixels (need $MIN_WORMS_PAINTED); see ${shot%.ppm}.png"
  (( x >= 160 && x + w <= 1120 )) || fail "worms painted columns $x-$(( x + w - 1 )), outside the picture's 160-1119; see ${shot%.ppm}.png"
  note "worms: $count pixels painted in columns $x-$(( x + w - 1 )), the bands black: ${shot%.ppm}.png"
  # A keyboard of its own for the seat: worms binds it a moment after it
  # appears, and a press before that comes as a key already down. Pressed
  # until it counts (a few times at most).
  start_keyboard
  WAIT_INTERVAL=0.05 wait_until 5000 seat_has_keyboard || fail "the sleeping wtype's keyboard did not appear within 5 s"
  local presses=0 status=running
  while [[ "$status" == running ]] && (( presses < 5 )); do
    hold_escape 0.3
    presses=$(( presses + 1 ))
    status="$(wait_for_end worms 2000)"
  done
  [[ "$status" == "exit 0" ]] || fail "Escape pressed again $presses times should end worms with 'exit 0', got: $status"
  note "worms: Escape pressed again ($presses presses): $status"
}

seat_has_keyboard() { swaymsg_ -t get_inputs 2>/dev/null | grep -q '"type": "keyboard"'; }

# worms_painted SHOT: PAINTED is "X Y W H COUNT" of its non-black pixels.
worms_painted() {
  grab_screen "$1"
  PAINTED="$(python3 "$E2E_TOOL" painted-box "$1")"
  (( $(cut -d' ' -f5 <<<"$PAINTED") >= MIN_WORMS_PAINTED ))
}

check_swirl_under_sway() {
  local started cx cy shot="$E2E_WORK/sway-swirl.ppm"
  started=$(now_ms)
  start_client swirl "$SWIRL"
  wait_for_node swirl '^floating_con 0 [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ 800 600 1$'
  read -r _ _ _ _ _ _ cx cy _ <<<"$NODE"
  note "swirl: a floating window, its content 800 x 600 at ($cx, $cy)"
  check_trails_drawn "$started" "800x600+$cx+$cy"
  check_animates "$MIN_CHANGED_PIXELS" "800x600+$cx+$cy"
  screenshot "$shot"
  note "swirl under sway: ${shot%.ppm}.png"

  swaymsg_ "[app_id=swirl] kill" >/dev/null || fail "swaymsg could not ask swirl's window to close"
  check_still_running swirl "on the close request (swaymsg kill)"
  sway_node swirl
  [[ "$NODE" != none ]] || fail "swirl's window went on the close request"
  note "swirl: the close request ignored"
}

check_held_across_focus() {
  local holder
  # Another window on another workspace takes the focus and sees Escape go
  # down; then swirl's workspace comes back, the key still held.
  swaymsg_ workspace 2 >/dev/null || fail "swaymsg could not switch to workspace 2"
  start_bounded 60 "$E2E_WORK/eventdemo.log" "${RUN_AS[@]}" env -i XDG_RUNTIME_DIR="$WL_RUNTIME" \
    WAYLAND_DISPLAY="$WL_SOCKET" stdbuf -oL weston-eventdemo --log-key
  wait_for_node org.freedesktop.weston.eventdemo ' 1$'
  hold_escape 5 &
  holder=$!
  WAIT_INTERVAL=0.05 wait_until 5000 grep -q 'key key: 1, .*state: pressed' "$E2E_WORK/eventdemo.log" \
    || fail "the other window did not see Escape go down within 5 s"
  swaymsg_ workspace 1 >/dev/null || fail "swaymsg could not switch back to workspace 1"
  wait_for_node swirl ' 1$'
  kill -0 "$holder" 2>/dev/null || fail "Escape was released before swirl had the focus back: too slow to test"
  wait "$holder" || fail "wtype could not hold Escape"
  check_still_running swirl "on an Escape held while its window got the focus back"
  note "swirl: Escape held while its window got the focus back is no press"
  hold_escape 0.3
  check_ends swirl "exit 0" "Escape pressed again"
}

check_lost_while_opening() {
  local pid
  # Frozen, the compositor takes the connection (the kernel queues it) but
  # never answers the first roundtrip; then it dies.
  pkill -STOP -P "$WL_COMPOSITOR_PID" || fail "no compositor to stop"
  start_client swirl-opening "$SWIRL"
  pid="$(program_pid swirl-opening)"
  WAIT_INTERVAL=0.05 wait_until 10000 connected "$pid" || fail "swirl did not connect to the compositor within 10 s"
  kill_compositor
  check_display_lost swirl-opening "$SWIRL"
}

# connected PID: the process has a socket open (its Wayland connection).
connected() { find "/proc/$1/fd" -lname 'socket:*' 2>/dev/null | grep -q .; }

check_lost_while_running() {
  local pid before used
  start_client worms-lost "$WORMS"
  wait_for_node worms '^con 1 '
  check_still_running worms-lost "by itself"
  # Hidden on another workspace, it gets no frame callbacks: its paced
  # flips must keep their own pace, not wait for ever (a program waiting
  # uses no CPU; drawing 60 frames a second, worms uses a few per cent).
  pid="$(program_pid worms-lost)"
  swaymsg_ workspace 3 >/dev/null || fail "swaymsg could not switch to workspace 3"
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep 2
  used=$(( $(awk '{ print $14 + $15 }' "/proc/$pid/stat") - before ))
  (( used >= 2 )) || fail "worms used $used CPU ticks in 2 s while hidden: its frames stopped"
  note "worms hidden: $used CPU ticks in 2 s, its frames go on"
  kill_compositor
  check_display_lost worms-lost "$WORMS"
}

# start_cage NAME: cage running swirl, its pid, status and output in the
# runtime folder (the user's: cage starts it as the user).
start_cage() {
  local name="$1"
  start_compositor "cage-$name" 60 cage -- sh -c 'exec python3 "$1" run "$2.status" "$2.pid" "$3" 2>"$2.log"' \
    sh "$SHARED_E2E_TOOL" "$TEST_USER_FOLDER/cage-$name-runtime/$name" "$SWIRL"
}

# In cage's runtime folder: harness.sh's helpers with E2E_WORK pointed there.
in_cage() { E2E_WORK="$WL_RUNTIME" "$@"; }

check_swirl_under_cage() {
  local started x y status shot="$E2E_WORK/cage-swirl.ppm"
  started=$(now_ms)
  start_cage swirl
  if ! WAIT_INTERVAL=0.2 wait_until 10000 swirl_box "$E2E_WORK/cage-box.ppm"; then
    save_png "$E2E_WORK/cage-box.ppm"
    fail "no 800 x 600 picture of swirl under cage within 10 s (last seen: $BOX); see $E2E_WORK/cage-box.png"
  fi
  read -r x y _ <<<"$BOX"
  note "swirl under cage: its 800 x 600 picture at ($x, $y)"
  check_trails_drawn "$started" "800x600+$x+$y"
  check_animates "$MIN_CHANGED_PIXELS" "800x600+$x+$y"
  screenshot "$shot"
  note "swirl under cage: ${shot%.ppm}.png"
  kill -TERM "$(in_cage program_pid swirl)"
  status="$(in_cage wait_for_end swirl "$END_LIMIT_MS")"
  [[ "$status" == "exit 143" ]] || fail "after SIGTERM swirl under cage should exit with 143, got: $status"
  note "swirl under cage: SIGTERM: $status (cage offers no virtual keyboard: no Escape to type)"
}

# swirl_box SHOT: swirl's tint (the most common colour) fills an 800 x 600
# box; BOX is "X Y W H COUNT".
swirl_box() {
  in_cage program_running swirl || fail "swirl ended under cage: $(in_cage wait_for_end swirl 0); $(cat "$WL_RUNTIME/swirl.log")"
  grab_screen "$1"
  BOX="$(python3 "$E2E_TOOL" fill-box "$1")"
  [[ "$(cut -d' ' -f3-4 <<<"$BOX")" == "800 600" ]]
}

check_lost_under_cage() {
  local status elapsed
  start_cage lost
  WAIT_INTERVAL=0.2 wait_until 10000 swirl_box_lost || fail "swirl showed no picture under cage within 10 s"
  kill_compositor
  status="$(in_cage wait_for_end lost "$END_LIMIT_MS")"
  elapsed=$(( $(now_ms) - COMPOSITOR_KILLED_AT ))
  [[ "$status" == "exit 1" ]] || fail "swirl should exit with status 1 when cage goes, got: $status after $elapsed ms"
  [[ "$(wc -l <"$WL_RUNTIME/lost.log")" -eq 1 ]] && grep -q "^swirl: lost the display" "$WL_RUNTIME/lost.log" \
    || fail "swirl should say in one line that it lost the display, said: $(head -c 600 "$WL_RUNTIME/lost.log")"
  (( elapsed <= KILLED_LIMIT_MS )) || fail "swirl took $elapsed ms to end after cage was killed (limit $KILLED_LIMIT_MS ms)"
  note "swirl under cage: compositor killed: $status after $elapsed ms: $(cat "$WL_RUNTIME/lost.log")"
}

swirl_box_lost() {
  in_cage program_running lost || fail "swirl ended under cage: $(cat "$WL_RUNTIME/lost.log")"
  grab_screen "$E2E_WORK/cage-lost.ppm"
  [[ "$(python3 "$E2E_TOOL" fill-box "$E2E_WORK/cage-lost.ppm" | cut -d' ' -f3-4)" == "800 600" ]]
}

main() {
  # In a sanitizer build: full stacks for what LeakSanitizer finds, so that
  # the suppressions (scripts/lsan.supp) tell a library's allocations (the
  # title bars' libdecor, which libwayland allocates for) from ours.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0"
  e2e_init wlroots
  require_tools sway cage wtype grim swaymsg weston-eventdemo stdbuf setpriv
  test_user_start
  SWIRL="$(test_user_share "$SWIRL")"
  WORMS="$(test_user_share "$WORMS")"
  SHARED_E2E_TOOL="$(test_user_share "$E2E_TOOL")"
  test_user_share "$E2E_DIR/pictures.py" >/dev/null  # which the tool imports
  start_sway
  check_worms_under_sway
  check_swirl_under_sway
  check_held_across_focus
  check_lost_while_running
  start_sway
  check_lost_while_opening
  check_swirl_under_cage
  check_lost_under_cage
  note "PASS"
}

main "$@"
