#!/usr/bin/env bash
# The XScreenSaver display modes (graphics-demos-swirl, graphics-demos-worms)
# as XScreenSaver and a user meet them, on Xvfb:
#  - drawing into another program's window (-window-id): the picture there,
#    fitted to it and following its resizes, aspect kept, on black; no
#    window of their own; SIGTERM ends them with its status and not a word;
#    the window destroyed ends them with status 0, not a word;
#  - what they refuse, in one line each: no window to draw in, an unknown
#    option, a window that is not there;
#  - under XScreenSaver itself (its daemon, as a user that is not root, as
#    it insists): with the mode chosen, `xscreensaver-command -activate`
#    shows swirl's trails, `-select 2` worms' tracks; `-deactivate` ends
#    each, and once the daemon has gone nothing of theirs is left; they say
#    nothing in XScreenSaver's log.
# Usage: xscreensaver_e2e.sh SWIRL_SAVER WORMS_SAVER SANITIZED(ON|OFF)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/worms_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/test_user_lib.sh"

SWIRL_SAVER="${1:?usage: xscreensaver_e2e.sh SWIRL_SAVER WORMS_SAVER SANITIZED}"
WORMS_SAVER="${2:?usage: xscreensaver_e2e.sh SWIRL_SAVER WORMS_SAVER SANITIZED}"
require_executable "$SWIRL_SAVER" "$WORMS_SAVER"

e2e_init xscreensaver_e2e
require_tools xscreensaver xscreensaver-command pgrep
start_xvfb 1024x768x24 600

# host_window WIDTH HEIGHT: a black window of that size at (0, 0), another
# program's; its id in HOST_WINDOW, its tool's name in HOST_RUN.
HOST_RUNS=0
host_window() {
  HOST_RUNS=$(( HOST_RUNS + 1 ))
  HOST_RUN="host-$HOST_RUNS"
  start_program "$HOST_RUN" 300 "$E2E_PYTHON" "$E2E_TOOL" host-window "$1" "$2" "$E2E_WORK/$HOST_RUN.id"
  wait_until 30000 test -s "$E2E_WORK/$HOST_RUN.id" || fail "the host window did not show within 30 s"
  HOST_WINDOW="$(cat "$E2E_WORK/$HOST_RUN.id")"
}

# check_no_window_of_its_own PID WHAT
check_no_window_of_its_own() {
  local count
  count="$("$E2E_PYTHON" "$E2E_TOOL" windows-of "$1")" || fail "$2: could not ask the X server for its windows"
  [[ "$count" -eq 0 ]] || fail "$2 created $count windows of its own"
}

# fitted_at "X Y WIDTH HEIGHT": swirl's picture (its tint, never black)
# fills exactly that part of the screen, black around it (FITTED: where it
# is).
fitted_at() {
  local shot="$E2E_WORK/fitted.ppm" x y width height count
  grab_screen "$shot"
  read -r x y width height count < <(python3 "$E2E_TOOL" painted-box "$shot")
  FITTED="$x $y $width $height"
  [[ "$FITTED" == "$1" ]]
}

# check_quiet RUN: the saver printed nothing.
check_quiet() {
  [[ ! -s "$E2E_WORK/$1.log" ]] || fail "$1 printed: $(head -c 600 "$E2E_WORK/$1.log")"
}

check_in_a_window() {
  local run=swirl-in-window pid started status
  host_window 800 600
  started=$(now_ms)
  start_program "$run" 120 "$SWIRL_SAVER" -window-id "$HOST_WINDOW"
  pid="$(program_pid "$run")"
  check_trails_drawn "$started" 800x600+0+0
  check_no_window_of_its_own "$pid" "the saver in a window"
  # 1000 x 500: the 4:3 picture 666 x 500, centred.
  timeout -k 1 5 xdotool windowsize "$HOST_WINDOW" 1000 500 || fail "could not resize the host window"
  WAIT_INTERVAL=0.2 wait_until 30000 fitted_at "167 0 666 500" \
    || fail "in a 1000 x 500 window the picture fills '$FITTED' (x y width height), expected '167 0 666 500'"
  save_png "$E2E_WORK/fitted.ppm"
  note "resized to 1000 x 500: the picture fitted at 167 0 666 500 on black"
  kill -TERM "$pid"
  status="$(wait_for_end "$run" "$END_LIMIT_MS")"
  [[ "$status" == "exit 143" ]] || fail "after SIGTERM the saver's status is '$status', expected 'exit 143'"
  check_quiet "$run"
  note "SIGTERM: exit 143, nothing said"

  # Its window destroyed (its owner gone, with its connection).
  run=swirl-window-destroyed
  start_program "$run" 120 "$SWIRL_SAVER" -window-id "$HOST_WINDOW"
  sleep 2
  program_running "$run" || fail "the saver ended early: $(wait_for_end "$run" 0)"
  kill -TERM "$(program_pid "$HOST_RUN")"
  status="$(wait_for_end "$run" "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] || fail "its window destroyed, the saver's status is '$status', expected 'exit 0'"
  check_quiet "$run"
  note "its window destroyed: exit 0, nothing said"
}

# check_refused WHAT EXPECTED_STATUS ARGS...: the saver ends at once with
# that status and one line.
check_refused() {
  local what="$1" expected="$2" status=0 lines
  shift 2
  env -u XSCREENSAVER_WINDOW timeout -k 1 30 "$SWIRL_SAVER" "$@" >"$E2E_WORK/refused.out" 2>&1 || status=$?
  lines=$(wc -l <"$E2E_WORK/refused.out")
  [[ "$status" -eq "$expected" && "$lines" -eq 1 ]] \
    || fail "$what: status $status and $lines lines, expected $expected and one: $(head -c 600 "$E2E_WORK/refused.out")"
  note "$what: status $status: $(cat "$E2E_WORK/refused.out")"
}

check_refusals() {
  check_refused "no window to draw in" 2
  check_refused "an unknown option" 2 -fps
  check_refused "a window id that is no number" 2 -window-id screen
  # An id no client has: the server's resource ids start far above it.
  check_refused "a window that is not there" 1 -window-id 12345
}

# --- Under XScreenSaver ---

XSS_HOME=""
XSS_USER=()  # the command prefix: as the throwaway user, in XScreenSaver's home

as_saver_user() { "${XSS_USER[@]}" "$@"; }

daemon_answers() { as_saver_user timeout -k 1 10 xscreensaver-command -time >/dev/null 2>&1; }

# saver_process COMMAND: the pid of a live process of the user's whose
# command line starts with COMMAND (a path, a program's name), in
# SAVER_PID; what has ended and waits for its parent to hear of it is not
# one.
saver_process() {
  SAVER_PID="$(ps -u "${TEST_USER:-$(id -un)}" -o pid=,stat=,args= |
               awk -v command="$1" '$2 !~ /^Z/ && index($3, command) == 1 { print $1; exit }')"
  [[ -n "$SAVER_PID" ]]
}

no_saver_process() { ! saver_process "$1"; }

# deactivate NAME: -deactivate ends the display mode NAME.
deactivate() {
  as_saver_user timeout -k 1 10 xscreensaver-command -deactivate >/dev/null || fail "-deactivate failed"
  WAIT_INTERVAL=0.1 wait_until "$END_LIMIT_MS" no_saver_process "$1" \
    || fail "$1 still runs $(( END_LIMIT_MS / 1000 )) s after -deactivate"
  note "-deactivate: $1 ended"
}

check_under_xscreensaver() {
  local swirl worms started command
  test_user_start
  swirl="$(test_user_share "$SWIRL_SAVER")"
  worms="$(test_user_share "$WORMS_SAVER")"
  XSS_HOME="$TEST_USER_FOLDER/home"
  mkdir -p "$XSS_HOME"
  # The modes listed as a user's settings list them, swirl chosen; no fade
  # or splash to wait through, no lock.
  cat >"$XSS_HOME/.xscreensaver" <<EOF
mode: one
selected: 0
lock: False
fade: False
unfade: False
splash: False
timeout: 1:00:00
programs: "Swirl (graphics demos)" $swirl --root \\n\\
  "Worms (graphics demos)" $worms --root \\n
EOF
  [[ -n "$TEST_USER" ]] && chown -R "$TEST_USER" "$XSS_HOME"
  XSS_USER=("${RUN_AS[@]}" env -i PATH="/usr/local/bin:/usr/bin:/bin" HOME="$XSS_HOME" DISPLAY="$DISPLAY"
            ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}")
  start_bounded 300 "$E2E_WORK/xscreensaver.log" "${XSS_USER[@]}" xscreensaver -verbose
  WAIT_INTERVAL=0.2 wait_until 60000 daemon_answers || fail "XScreenSaver did not answer within 60 s: $(tail -n 5 "$E2E_WORK/xscreensaver.log")"
  note "XScreenSaver runs as ${TEST_USER:-$(id -un)}"

  started=$(now_ms)
  as_saver_user timeout -k 1 10 xscreensaver-command -activate >/dev/null || fail "-activate failed"
  WAIT_INTERVAL=0.1 wait_until 30000 saver_process "$swirl" || fail "-activate started no $swirl"
  check_trails_drawn "$started" 1024x768+0+0
  check_no_window_of_its_own "$SAVER_PID" "swirl's display mode"
  deactivate "$swirl"

  as_saver_user timeout -k 1 10 xscreensaver-command -select 2 >/dev/null || fail "-select 2 failed"
  WAIT_INTERVAL=0.1 wait_until 30000 saver_process "$worms" || fail "-select 2 started no $worms"
  TRACKS_SHOTS=0
  WAIT_INTERVAL=0.5 wait_until 60000 tracks_painted worms-saver \
    || fail "$TRACKS_PAINTED painted pixels (need $MIN_PAINTED_PIXELS), $TRACKS_BRIGHT bright (need $MIN_BRIGHT_PIXELS): no worms; see ${TRACKS_SHOT%.ppm}.png"
  save_png "$TRACKS_SHOT"
  note "worms' tracks: $TRACKS_PAINTED painted pixels in ${TRACKS_SHOT%.ppm}.png"
  deactivate "$worms"

  as_saver_user timeout -k 1 10 xscreensaver-command -exit >/dev/null || fail "-exit failed"
  WAIT_INTERVAL=0.1 wait_until 30000 no_saver_process xscreensaver || fail "XScreenSaver did not exit"
  for command in "$swirl" "$worms"; do
    no_saver_process "$command" || fail "left running: $(ps -o pid,stat,args -p "$SAVER_PID")"
  done
  # XScreenSaver's log holds what its display modes print.
  if grep -E '^(swirl|worms):' "$E2E_WORK/xscreensaver.log"; then
    fail "a display mode said something in XScreenSaver's log"
  fi
  note "XScreenSaver exited; nothing of the display modes left, nothing said"
}

check_refusals
check_in_a_window
check_under_xscreensaver
note "PASS"
