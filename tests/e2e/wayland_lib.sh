# shellcheck shell=bash
# Helpers for the Wayland end-to-end tests, beside harness.sh (source that
# first): weston on a private Xvfb of the same size (weston's X11 backend;
# its headless backend has no input seat), the programs as its clients, and
# windows found in screenshots, since no window system says where they are.
# Keys and clicks sent to the Xvfb with xdotool reach the Wayland clients
# through weston.

WESTON_SOCKET=""
WESTON_RUNTIME=""
WESTON_WINDOW=""
WESTON_PID=""  # that of its `timeout`
WESTON_COUNT=0

# start_weston WIDTH HEIGHT [SCALE]: Xvfb and weston, one output of that
# size (in the output's own units: SCALE times as many pixels) at the X
# screen's top-left corner, keyboard focus on weston's window. The X
# screen is a strip taller: weston takes pointer input only once the pointer
# has entered its window, which takes a place outside it to come from.
# weston_ready PID: weston's socket is there and its window shows (in
# FOUND_WINDOW); 2 when its process PID has gone.
weston_ready() {
  [[ -S "$WESTON_RUNTIME/$WESTON_SOCKET" ]] && visible_window --class '^weston' && return 0
  kill -0 "$1" 2>/dev/null || return 2
  return 1
}

start_weston() {
  local width="$1" height="$2" scale="${3:-1}" status=0
  # The X window (weston's output) is the size times the scale, in pixels.
  start_xvfb "$(( width * scale ))x$(( height * scale + 16 ))x24"
  WESTON_RUNTIME="$E2E_WORK/runtime"
  mkdir -p "$WESTON_RUNTIME"
  chmod 0700 "$WESTON_RUNTIME"
  WESTON_COUNT=$(( WESTON_COUNT + 1 ))
  WESTON_SOCKET="e2e-wayland-$$-$WESTON_COUNT"
  # No --xwayland: weston would take the first free X display for it.
  XDG_RUNTIME_DIR="$WESTON_RUNTIME" start_bounded 170 "$E2E_WORK/weston.log" \
    weston --backend=x11-backend.so --use-pixman --socket="$WESTON_SOCKET" \
    --width="$width" --height="$height" --scale="$scale"
  WESTON_PID="$BOUNDED_PID"
  WAIT_INTERVAL=0.1 wait_until 15000 weston_ready "$BOUNDED_PID" || status=$?
  case "$status" in
    0) WESTON_WINDOW="$FOUND_WINDOW" ;;
    1) fail "weston did not start within 15 s: $(tail -n 5 "$E2E_WORK/weston.log")" ;;
    *) fail "weston did not start: $(tail -n 5 "$E2E_WORK/weston.log")" ;;
  esac
  timeout -k 1 5 xdotool windowfocus --sync "$WESTON_WINDOW" >/dev/null 2>&1 \
    || fail "could not give weston's window the keyboard focus"
  move_pointer 8 "$(( height * scale + 8 ))"
  move_pointer "$(( width * scale / 2 ))" "$(( height * scale / 2 ))"
  note "weston ${width}x${height} at scale $scale on Wayland socket $WESTON_SOCKET"
}

# kill_weston: weston killed outright, as a crash would end it; the time in
# WESTON_KILLED_AT (ms).
kill_weston() {
  pkill -KILL -P "$WESTON_PID" -x weston || fail "no weston to kill under pid $WESTON_PID"
  WESTON_KILLED_AT=$(now_ms)
}

# start_wayland_client NAME SECONDS COMMAND...: start_program with the
# client's environment: weston's socket and runtime folder. DISPLAY stays
# set unless the caller unsets it, as on a desktop that offers both. In a
# sanitizer build, with full stacks for what LeakSanitizer finds, so that
# the suppressions (scripts/lsan.supp) tell a library's allocations (the
# title bars' libdecor, which libwayland allocates for) from ours; not for
# X11 runs, where Mesa's allocations would make that far too slow.
start_wayland_client() {
  local name="$1" seconds="$2"
  shift 2
  WAYLAND_DISPLAY="$WESTON_SOCKET" XDG_RUNTIME_DIR="$WESTON_RUNTIME" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0" start_program "$name" "$seconds" "$@"
}

# wait_for_box NAME HOW WIDTH HEIGHT: polls screenshots until a box of that
# size shows ("fill-box", or "box R G B": see e2e_tool.py); sets BOX to
# "X Y WIDTH HEIGHT COUNT". NAME must keep running meanwhile.
wait_for_box() {
  local name="$1" how="$2" width="$3" height="$4" shot="$E2E_WORK/$1-box.ppm"
  if ! WAIT_INTERVAL=0.1 wait_until 60000 box_shows "$name" "$how" "$width $height" "$shot"; then
    save_png "$shot"
    fail "$name: no $width x $height window within 60 s (last seen: $BOX); see ${shot%.ppm}.png"
  fi
}

# box_shows NAME HOW "WIDTH HEIGHT" SHOT: one look for wait_for_box.
box_shows() {
  local box_width box_height
  program_running "$1" || fail "$1 ended before showing its window: $(wait_for_end "$1" 0); $(tail -n 3 "$E2E_WORK/$1.log")"
  grab_screen "$4"
  # shellcheck disable=SC2086  # HOW is the subcommand and its arguments
  BOX="$(python3 "$E2E_TOOL" $2 "$4")"
  read -r _ _ box_width box_height _ <<<"$BOX"
  [[ "$box_width $box_height" == "$3" ]]
}

# move_pointer X Y: the pointer to that point, by way of a neighbour so that
# weston sees a motion even when the X pointer is there already.
move_pointer() {
  timeout -k 1 5 xdotool mousemove "$(( $1 + 1 ))" "$(( $2 + 1 ))" mousemove "$1" "$2" >/dev/null 2>&1 \
    || fail "xdotool could not move the pointer to ($1, $2)"
  sleep 0.1
}

# click X Y: a left click at that point of the screen.
click() {
  move_pointer "$1" "$2"
  timeout -k 1 5 xdotool click 1 >/dev/null 2>&1 || fail "xdotool could not click at ($1, $2)"
}

# no_x_window NAME: true when NAME has no window on the X server (a client
# that went to Wayland shows none there).
no_x_window() {
  [[ -z "$(timeout -k 1 5 xdotool search --pid "$(program_pid "$1")" 2>/dev/null)" ]]
}
