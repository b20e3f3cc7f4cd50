#!/usr/bin/env bash
# Without a display, or when the display goes away, the program must end at
# once with a message, never hang or go on invisibly:
#  - DISPLAY unset: a non-zero status by itself, exactly one line on stderr;
#  - DISPLAY naming a display where no server listens: the same;
#  - the X server killed under the running program, while it draws and
#    while its window is minimised: it ends by itself (END_LIMIT_MS) with a non-zero
#    status (not a crash) and one line on stderr saying it lost the display;
#  - the X server killed at a random moment of the program's first second
#    (EARLY_KILLS runs, whichever request it is in the middle of): exit 1
#    and one line of its own each time, never Xlib's words or a crash;
#  - its window destroyed by another client: exit 1, one line.
# Usage: lost_display_e2e.sh PATH/TO/PROGRAM
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_lib.sh"

PROGRAM="${1:?usage: lost_display_e2e.sh PATH/TO/PROGRAM}"
require_executable "$PROGRAM"
NAME="$(basename "$PROGRAM")"

LOST_LIMIT_MS=$END_LIMIT_MS

check_no_display() {
  check_fails_without_display "$PROGRAM" "DISPLAY unset" -u DISPLAY -u WAYLAND_DISPLAY
}

# A display number far above those that servers pick for themselves
# (-displayfd counts up from 0), with no server's socket or lock: the killed
# server's own number could be taken over at once by a parallel test.
check_dead_display() {
  local number
  for (( number=4000 + RANDOM % 1000; ; number++ )); do
    [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]] || break
  done
  check_fails_without_display "$PROGRAM" "DISPLAY=:$number, where no server listens" -u WAYLAND_DISPLAY DISPLAY=":$number"
}

# check_server_killed drawing|minimised: on a fresh X server; "minimised"
# with a window manager that has minimised the window, so that the program
# draws nothing and only waits for messages when the server goes.
check_server_killed() {
  local state="$1" run="$NAME-$1" window status elapsed report
  start_xvfb 1024x768x24
  [[ "$state" == minimised ]] && start_window_manager
  start_program "$run" 30 "$PROGRAM"
  window="$(find_window "$run")"
  if [[ "$state" == minimised ]]; then
    wait_until_managed "$window"
    timeout -k 1 5 xdotool windowminimize --sync "$window" || fail "could not minimise window $window"
  fi
  sleep 1  # well into its frames, or its waiting
  program_running "$run" || fail "$NAME ended before the X server was killed: $(wait_for_end "$run" 0)"
  # SIGKILL, as a crash would: the server says goodbye to no one. (It
  # leaves its socket file in /tmp/.X11-unix, which the next server on that
  # display number replaces.)
  kill_x_server
  status="$(wait_for_end "$run" $(( LOST_LIMIT_MS + 3000 )))"
  elapsed=$(( $(now_ms) - X_SERVER_KILLED_AT ))
  [[ "$status" != "running" ]] \
    || fail "$NAME still runs $elapsed ms after its X server was killed: it hangs or goes on without a display"
  note "X server (pid $X_SERVER_PID) killed under window $window ($state): $NAME ended ($status) after $elapsed ms; stderr:"
  sed 's/^/  | /' "$E2E_WORK/$run.log"
  report="$(sanitizer_report "$E2E_WORK/$run.log")"
  [[ -z "$report" ]] || fail "$NAME's end after losing the X server set off a sanitizer: $report"
  [[ "$status" == "exit "* ]] || fail "$NAME crashed ($status) when its X server was killed, instead of ending with a message"
  [[ "$status" != "exit 0" ]] || fail "$NAME exited with status 0 when its X server was killed: a lost display is a failure"
  [[ "$(wc -l <"$E2E_WORK/$run.log")" -eq 1 ]] && grep -q "^$NAME: lost the display" "$E2E_WORK/$run.log" \
    || fail "$NAME should say in one line that it lost the display when its X server was killed, said: $(head -c 600 "$E2E_WORK/$run.log")"
  (( elapsed <= LOST_LIMIT_MS )) \
    || fail "$NAME took $elapsed ms to end after its X server was killed (limit $LOST_LIMIT_MS ms)"
}

# ends_with_its_line RUN WHAT: RUN ended by itself with exit 1 and one line
# of the program's own on stderr, no sanitizer's report.
ends_with_its_line() {
  local run="$1" what="$2" status report
  status="$(wait_for_end "$run" $(( LOST_LIMIT_MS + 3000 )))"
  [[ "$status" != "running" ]] || fail "$NAME still runs after $what: it hangs or goes on without a display"
  report="$(sanitizer_report "$E2E_WORK/$run.log")"
  [[ -z "$report" ]] || fail "$NAME's end after $what set off a sanitizer: $report"
  [[ "$status" == "exit 1" ]] || fail "$NAME ended with $status after $what, not exit 1; stderr: $(head -c 600 "$E2E_WORK/$run.log")"
  [[ "$(wc -l <"$E2E_WORK/$run.log")" -eq 1 ]] && grep -q "^$NAME: " "$E2E_WORK/$run.log" \
    || fail "$NAME should say in one line of its own why it ended after $what, said: $(head -c 600 "$E2E_WORK/$run.log")"
  ENDED_WITH="$(cat "$E2E_WORK/$run.log")"
}

EARLY_KILLS=20

# check_killed_early: the server killed within the program's first second,
# at a random moment each run: during the connection's set-up, the window's
# making, the mode switch or the first frames.
check_killed_early() {
  local run i at said=()
  for (( i = 1; i <= EARLY_KILLS; i++ )); do
    run="$NAME-early-$i"
    start_xvfb 1024x768x24
    at=$(( RANDOM % 1000 ))
    start_program "$run" 30 "$PROGRAM"
    sleep "$(printf '%d.%03d' $(( at / 1000 )) $(( at % 1000 )))"
    kill_x_server
    ends_with_its_line "$run" "its X server was killed ${at} ms after its start"
    said+=("${ENDED_WITH#"$NAME: "}")
  done
  note "X server killed at random in the first second, $EARLY_KILLS runs: exit 1 and one line each time:"
  printf '%s\n' "${said[@]}" | sort | uniq -c | sed 's/^/  | /'
}

# check_window_destroyed: another client destroys the program's window.
check_window_destroyed() {
  local run="$NAME-destroyed" window
  start_xvfb 1024x768x24
  start_program "$run" 30 "$PROGRAM"
  window="$(find_window "$run")"
  sleep 0.5
  timeout -k 1 5 xdotool windowclose "$window" || fail "xdotool could not destroy window $window"
  ends_with_its_line "$run" "another client destroyed its window"
  note "window destroyed by another client: $ENDED_WITH"
}

main() {
  e2e_init "lost-display-$NAME"
  check_no_display
  check_server_killed drawing
  check_server_killed minimised
  check_dead_display
  check_window_destroyed
  check_killed_early
  note "PASS"
}

main "$@"
