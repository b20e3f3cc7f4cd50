# shellcheck shell=bash
# Helpers for the end-to-end tests under wlroots compositors (sway, cage),
# beside harness.sh (source that first): the compositor started headless
# (wlroots' headless backend, the pixman renderer, no input devices) as a
# throwaway user that is not root, since sway and cage refuse to run as
# root; the programs, keys (wtype, a virtual keyboard) and screenshots
# (grim) as that user too (test_user_lib.sh), with a private
# XDG_RUNTIME_DIR in the user's folder.

# shellcheck source=test_user_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/test_user_lib.sh"

WL_RUNTIME=""       # the compositor's XDG_RUNTIME_DIR
WL_SOCKET=""        # its WAYLAND_DISPLAY
WL_COMPOSITOR_PID=""  # that of its `timeout`
SWAYSOCK=""

# as_user COMMAND...: runs it as TEST_USER with the compositor's environment
# (and the sanitizers' options, for a sanitizer build's programs).
as_user() {
  "${RUN_AS[@]}" env -i PATH="/usr/local/bin:/usr/bin:/bin" HOME=/nonexistent \
    XDG_RUNTIME_DIR="$WL_RUNTIME" WAYLAND_DISPLAY="$WL_SOCKET" SWAYSOCK="$SWAYSOCK" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" \
    "$@"
}

# start_compositor NAME SECONDS COMMAND...: a wlroots compositor, headless,
# its runtime folder TEST_USER_FOLDER/NAME-runtime; waits for its Wayland socket.
start_compositor() {
  local name="$1" seconds="$2" status=0
  shift 2
  WL_RUNTIME="$TEST_USER_FOLDER/$name-runtime"
  rm -rf "$WL_RUNTIME"
  mkdir -p "$WL_RUNTIME"
  [[ -n "$TEST_USER" ]] && chown "$TEST_USER:" "$WL_RUNTIME"
  chmod 0700 "$WL_RUNTIME"
  WL_SOCKET=""
  SWAYSOCK=""
  start_bounded "$seconds" "$E2E_WORK/$name.log" "${RUN_AS[@]}" env -i PATH="/usr/local/bin:/usr/bin:/bin" \
    HOME=/nonexistent XDG_RUNTIME_DIR="$WL_RUNTIME" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-}" "$@"
  WL_COMPOSITOR_PID="$BOUNDED_PID"
  WAIT_INTERVAL=0.1 wait_until 15000 compositor_socket "$BOUNDED_PID" || status=$?
  case "$status" in
    0) ;;
    1) fail "$name did not open its Wayland socket within 15 s: $(tail -n 5 "$E2E_WORK/$name.log")" ;;
    *) fail "$name did not start: $(tail -n 5 "$E2E_WORK/$name.log")" ;;
  esac
  note "$name: Wayland socket $WL_SOCKET"
}

# compositor_socket PID: its socket is there (in WL_SOCKET); 2 once PID has gone.
compositor_socket() {
  local socket
  for socket in "$WL_RUNTIME"/wayland-[0-9]*; do
    [[ -S "$socket" ]] && WL_SOCKET="$(basename "$socket")" && return 0
  done
  kill -0 "$1" 2>/dev/null || return 2
  return 1
}

# start_sway: sway with one 1280x720 output, no Xwayland; waits for its IPC.
start_sway() {
  local config="$TEST_USER_FOLDER/sway.config"
  cat >"$config" <<'EOF'
output HEADLESS-1 mode 1280x720
xwayland disable
default_border normal
focus_follows_mouse no
EOF
  chmod 0644 "$config"
  start_compositor sway 170 sway --config "$config"
  WAIT_INTERVAL=0.1 wait_until 10000 sway_answers || fail "sway's IPC did not answer within 10 s"
}

sway_answers() {
  local socket
  for socket in "$WL_RUNTIME"/sway-ipc.*.sock; do
    [[ -S "$socket" ]] || continue
    SWAYSOCK="$socket"
    as_user timeout -k 1 5 swaymsg -t get_outputs >/dev/null 2>&1 && return 0
  done
  return 1
}

# swaymsg_ ARGS...: swaymsg as the user, bounded.
swaymsg_() { as_user timeout -k 1 5 swaymsg "$@"; }

# sway_node APP_ID: NODE is "TYPE FULLSCREEN X Y W H CX CY CW CH FOCUSED"
# of its window, C for its content (see e2e_tool.py sway-node).
sway_node() {
  NODE="$(swaymsg_ -t get_tree | python3 "$E2E_TOOL" sway-node "$1")"
}

# wait_for_node APP_ID PATTERN: until its window's line matches the
# extended regular expression (10 s); NODE is the last line seen.
wait_for_node() {
  WAIT_INTERVAL=0.1 wait_until 10000 node_matches "$1" "$2" \
    || fail "the window of $1 in sway's tree is '$NODE', expected /$2/ within 10 s"
}

node_matches() {
  sway_node "$1"
  [[ "$NODE" =~ $2 ]]
}

# kill_compositor: killed outright, as a crash would end it; the time in
# COMPOSITOR_KILLED_AT (ms).
kill_compositor() {
  pkill -KILL -P "$WL_COMPOSITOR_PID" || fail "no compositor to kill under pid $WL_COMPOSITOR_PID"
  COMPOSITOR_KILLED_AT=$(now_ms)
}

# grab_compositor_screen FILE.ppm [WxH+X+Y]: the compositor's output (or
# that part of it) through grim: grab_screen here.
# shellcheck disable=SC2034  # read by grab_screen (harness.sh)
GRAB_SCREEN_WITH=grab_compositor_screen
grab_compositor_screen() {
  local file="$1" geometry=()
  if [[ $# -ge 2 ]]; then
    local size="${2%%+*}" place="${2#*+}"
    geometry=(-g "${place%%+*},${place#*+} $size")
  fi
  as_user timeout -k 1 10 grim -t ppm "${geometry[@]}" - >"$file" \
    || fail "grim could not take a screenshot of $WL_SOCKET"
}

# start_keyboard: a virtual keyboard that stays (wtype sleeping): the seat
# keeps a keyboard between the wtype runs that press keys, so those reach
# the focused window as key presses rather than as keys already down when
# a new keyboard appears.
start_keyboard() {
  start_bounded 170 "$E2E_WORK/keyboard.log" "${RUN_AS[@]}" env -i XDG_RUNTIME_DIR="$WL_RUNTIME" \
    WAYLAND_DISPLAY="$WL_SOCKET" wtype -s 600000
}

# hold_escape SECONDS: Escape pressed, held that long and released.
hold_escape() {
  as_user timeout -k 1 $(( ${1%.*} + 10 )) wtype -P Escape -s "$(awk -v s="$1" 'BEGIN { print int(s * 1000) }')" -p Escape \
    || fail "wtype could not press Escape"
}
