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

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/worms_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_lib.sh"

PROGRAM="${1:?usage: valgrind_e2e.sh PATH/TO/PROGRAM [DEMOS_SANITIZE]}"
SANITIZE="${2:-OFF}"
[[ -x "$PROGRAM" ]] || { echo "FAIL: $PROGRAM is not an executable" >&2; exit 1; }
NAME="$(basename "$PROGRAM")"
SUPPRESSIONS="$E2E_DIR/valgrind.supp"

# Under memcheck llvmpipe and our renderer run some 15 to 20 times slower:
# swirl shows about 6 frames a second, worms (four times the pixels) about
# 3, after some 7 s of start-up. The run ends at TARGET_FRAMES or after
# MAX_SECONDS of frames, whichever comes first; fewer than MIN_FRAMES by
# then means the program stalled (on a machine busy with two more
# processes, worms still shows about 130 in 80 s).
if [[ "$NAME" == worms ]]; then TARGET_FRAMES=200; else TARGET_FRAMES=300; fi
MAX_SECONDS=80
MIN_FRAMES=50
START_SECONDS=60
END_SECONDS=40

# wait_for_frames: until TARGET_FRAMES are counted or MAX_SECONDS are up;
# fails early when the program ends.
wait_for_frames() {
  local deadline frames
  deadline=$(( $(now_ms) + MAX_SECONDS * 1000 ))
  while true; do
    frames="$(frames_counted "$NAME")"
    (( frames >= TARGET_FRAMES || $(now_ms) >= deadline )) && break
    program_running "$NAME" \
      || fail "$NAME ended under valgrind after $frames frames ($(wait_for_end "$NAME" 0)); see $E2E_WORK/valgrind.log: $(valgrind_errors)"
    sleep 0.5
  done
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
  give_focus "$window"
  if [[ "$NAME" == worms ]]; then
    timeout -k 1 5 xdotool keydown Escape || fail "xdotool could not press Escape"
    status="$(wait_for_end "$NAME" $(( END_SECONDS * 1000 )))"
    timeout -k 1 5 xdotool keyup Escape || fail "xdotool could not release Escape"
  else
    timeout -k 1 5 xdotool key Escape || fail "xdotool could not press Escape"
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
  start_xvfb 1024x768x24

  started=$(now_ms)
  # --child-silent-after-fork: libdbus forks to start a session bus helper
  # (dbus-launch); that child runs only library code before exec, and its
  # leak report would mix with ours.
  start_program "$NAME" $(( START_SECONDS + MAX_SECONDS + END_SECONDS )) \
    valgrind --tool=memcheck --error-exitcode=99 --log-file="$E2E_WORK/valgrind.log" \
    --suppressions="$SUPPRESSIONS" --num-callers=40 --keep-debuginfo=yes \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --child-silent-after-fork=yes --show-error-list=yes "$PROGRAM"
  window="$(find_window_within "$NAME" "$START_SECONDS")"
  shown_at=$(now_ms)
  note "window after $(( shown_at - started )) ms under valgrind"
  start_frame_counter "$NAME" "$window" "$MAX_SECONDS"
  wait_for_frames
  frames="$(frames_counted "$NAME")"
  seconds=$(( ($(now_ms) - shown_at) / 1000 ))
  note "$frames frames in $seconds s"
  (( frames >= MIN_FRAMES )) \
    || fail "$NAME showed only $frames frames in $seconds s under valgrind (need $MIN_FRAMES): it stalled"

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
