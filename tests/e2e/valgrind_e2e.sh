#!/usr/bin/env bash
# The real program under valgrind's memcheck on a private X server, for a
# few hundred frames, then ended by Escape as a user would: any read of
# uninitialised memory, bad access or leak of ours fails the test. Only
# reports from the GL driver, the dynamic loader and libdbus are suppressed
# (valgrind.supp, which says why for each). The sanitizer build checks
# bad accesses and leaks too, but not uninitialised reads: this does.
# Skipped in the sanitizer build: the two do not run together.
# Usage: valgrind_e2e.sh PATH/TO/PROGRAM [DEMOS_SANITIZE]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_lib.sh"

PROGRAM="${1:?usage: valgrind_e2e.sh PATH/TO/PROGRAM [DEMOS_SANITIZE]}"
SANITIZE="${2:-OFF}"
require_executable "$PROGRAM"
NAME="$(basename "$PROGRAM")"
SUPPRESSIONS="$E2E_DIR/valgrind.supp"

# Under memcheck llvmpipe and our renderer run some 15 to 20 times slower:
# swirl shows about 6 frames a second, worms (four times the pixels) about
# 3, after some 7 s of start-up; on a busy machine many times fewer. What
# is checked is the frames, not their pace: memcheck looks at MIN_FRAMES
# of them at the least (swirl spawns, shuffles and retires particles and
# marks by then, worms paints all six worms every one), however long they
# take, then at more while there is time (up to TARGET_FRAMES, for at most
# EXTRA_SECONDS). Only a program that shows no new frame for
# STALL_SECONDS has stalled. Every wait has its bound, far above what a
# loaded machine needs (there worms showed 11 frames in 80 s), and the
# program's `timeout` is the sum of them (CTest's TIMEOUT a little more).
if [[ "$NAME" == worms ]]; then TARGET_FRAMES=200; else TARGET_FRAMES=300; fi
MIN_FRAMES=50
EXTRA_SECONDS=60
STALL_SECONDS=120
START_SECONDS=240
END_SECONDS=120
FRAMES_SECONDS=480

# frames_go_on MIN: 0 once MIN frames are counted, 2 once the program has
# ended or shown no new frame for STALL_SECONDS (LAST_FRAMES and
# LAST_FRAME_AT keep track), 1 otherwise.
frames_go_on() {
  local frames
  frames="$(frames_counted "$NAME")"
  (( frames >= $1 )) && return 0
  program_running "$NAME" || return 2
  if (( frames > LAST_FRAMES )); then
    LAST_FRAMES=$frames
    LAST_FRAME_AT=$(now_ms)
  fi
  (( $(now_ms) - LAST_FRAME_AT < STALL_SECONDS * 1000 )) || return 2
  return 1
}

# wait_for_frames: until MIN_FRAMES are counted, then TARGET_FRAMES or
# EXTRA_SECONDS more; fails when the program ends or stalls.
wait_for_frames() {
  local frames status=0
  LAST_FRAMES=0
  LAST_FRAME_AT=$(now_ms)
  WAIT_INTERVAL=0.5 wait_until $(( FRAMES_SECONDS * 1000 )) frames_go_on "$MIN_FRAMES" || status=$?
  frames="$(frames_counted "$NAME")"
  if (( status != 0 )); then
    program_running "$NAME" \
      || fail "$NAME ended under valgrind after $frames frames ($(wait_for_end "$NAME" 0)); see $E2E_WORK/valgrind.log: $(valgrind_errors)"
    fail "$NAME showed only $frames frames under valgrind (need $MIN_FRAMES), none new for $STALL_SECONDS s: it stalled"
  fi
  WAIT_INTERVAL=0.5 wait_until $(( EXTRA_SECONDS * 1000 )) frames_go_on "$TARGET_FRAMES" || true
}

# valgrind_errors: the first lines of memcheck's first report.
valgrind_errors() {
  awk '/== (Invalid|Conditional|Use of uninit|Syscall param|Mismatched|Source and dest|Argument|[0-9,]+ (\([0-9,]+ direct, [0-9,]+ indirect\) )?bytes in)/ { on = 1 }
       on { print; if (++n >= 25) exit }' "$E2E_WORK/valgrind.log"
}

# end_with_escape WINDOW: presses Escape and prints how the program ended
# (as wait_for_end does). swirl counts a press; worms needs Escape down when
# a frame starts, and its frames are slow here: it is held until the end.
end_with_escape() {
  local window="$1" status
  # The X server shares the machine with memcheck: taking the focus can be
  # slow there.
  give_focus "$window" "$END_SECONDS"
  if [[ "$NAME" == worms ]]; then
    timeout -k 1 30 xdotool keydown Escape || fail "xdotool could not press Escape"
    status="$(wait_for_end "$NAME" $(( END_SECONDS * 1000 )))"
    timeout -k 1 30 xdotool keyup Escape || fail "xdotool could not release Escape"
  else
    timeout -k 1 30 xdotool key Escape || fail "xdotool could not press Escape"
    status="$(wait_for_end "$NAME" $(( END_SECONDS * 1000 )))"
  fi
  echo "$status"
}

main() {
  local started shown_at window frames status seconds
  e2e_init "valgrind-$NAME"
  sanitizer_build "$PROGRAM" "$SANITIZE" \
    && skip "$NAME is built with sanitizers, which do not run under valgrind; memcheck runs in the normal build"
  require_tools valgrind
  [[ -r "$SUPPRESSIONS" ]] || fail "the suppression file $SUPPRESSIONS is missing"
  start_xvfb 1024x768x24 $(( START_SECONDS + FRAMES_SECONDS + EXTRA_SECONDS + END_SECONDS + 30 ))

  started=$(now_ms)
  # --child-silent-after-fork: libdbus forks to start a session bus helper
  # (dbus-launch); that child runs only library code before exec, and its
  # leak report would mix with ours.
  start_program "$NAME" $(( START_SECONDS + FRAMES_SECONDS + EXTRA_SECONDS + END_SECONDS )) \
    valgrind --tool=memcheck --error-exitcode=99 --log-file="$E2E_WORK/valgrind.log" \
    --suppressions="$SUPPRESSIONS" --num-callers=40 --keep-debuginfo=yes \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --child-silent-after-fork=yes --show-error-list=yes "$PROGRAM"
  window="$(find_window "$NAME" "$START_SECONDS")"
  shown_at=$(now_ms)
  note "window after $(( shown_at - started )) ms under valgrind"
  start_frame_counter "$NAME" "$window" $(( FRAMES_SECONDS + EXTRA_SECONDS ))
  wait_for_frames
  frames="$(frames_counted "$NAME")"
  seconds=$(( ($(now_ms) - shown_at) / 1000 ))
  note "$frames frames in $seconds s"

  status="$(end_with_escape "$window")"
  note "ended ($status) $(( ($(now_ms) - started) / 1000 )) s after the start; $(grep -m 1 'ERROR SUMMARY' "$E2E_WORK/valgrind.log" | sed 's/^==[0-9]*== //')"
  note "suppressed (count, entry):"
  sed -n 's/^--[0-9]*-- used_suppression: *\([0-9]*\) \(.*\) [^ ]*valgrind\.supp:[0-9]*\(.*\)$/  \1  \2\3/p' \
    "$E2E_WORK/valgrind.log"
  case "$status" in
    "exit 0") ;;
    "exit 99")
      fail "memcheck found errors in $NAME (full log: $E2E_WORK/valgrind.log); the first:
$(valgrind_errors)" ;;
    running) fail "$NAME did not end within $END_SECONDS s of Escape under valgrind" ;;
    *) fail "$NAME under valgrind ended with '$status' after Escape, expected exit 0; see $E2E_WORK/valgrind.log" ;;
  esac
  grep -q 'ERROR SUMMARY: 0 errors' "$E2E_WORK/valgrind.log" \
    || fail "memcheck's log does not say 0 errors; see $E2E_WORK/valgrind.log"
  note "PASS"
}

main "$@"
