#!/usr/bin/env bash
# Every point of failure of the display connection tried: a connection
# cutter (tests/support/connection_cutter.cpp) sits between the program and
# its display server and closes both sides after the client's K-th message,
# for every K from the first through the program's first frames (counted
# first, in a run the cutter only watches), and after a few frame counts
# later. Each run must end by itself with exit 1 and one line of the
# program's own ("lost the display", or "cannot open the display" where it
# got no further), within CUT_LIMIT_MS of the cut, with no sanitizer report,
# no crash and no text from a library.
# Usage: cutter_e2e.sh x11|weston|sway CUTTER PROGRAM... [-- SANITIZE]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wlroots_lib.sh"

usage="usage: cutter_e2e.sh x11|weston|sway CUTTER PROGRAM... [-- SANITIZE]"
PLACE="${1:?$usage}"
CUTTER="${2:?$usage}"
shift 2
PROGRAMS=()
SANITIZE=OFF
while [[ $# -gt 0 ]]; do
  if [[ "$1" == -- ]]; then
    SANITIZE="${2:-OFF}"
    break
  fi
  PROGRAMS+=("$1")
  shift
done
(( ${#PROGRAMS[@]} > 0 )) || { echo "$usage" >&2; exit 2; }

# The cuts go through the program's first frames: every message up to the
# one that ends its FIRST_FRAMES-th frame (a Wayland commit, an X11 put).
FIRST_FRAMES=4
# And later, in the middle of a run: after these many frames.
LATER_FRAMES=(10 60 300)
# How soon a program must end after the cut. A sanitizer build's exit
# (LeakSanitizer scans all its memory) takes longer.
CUT_LIMIT_MS=1000
[[ "$SANITIZE" == ON ]] && CUT_LIMIT_MS=5000

CUT_DIR=""     # where the cutter listens
STATUS_DIR=""  # where it keeps its status (a folder it can write)
SERVER=""      # the display server's socket
PROTOCOL=""
CLIENT_ENV=()  # how a program reaches the cutter

# start_place: the display server, and where the cutter listens.
start_place() {
  case "$PLACE" in
    x11)
      start_xvfb 1024x768x24 3000
      PROTOCOL=x11
      SERVER="/tmp/.X11-unix/X${DISPLAY#:}"
      # A display number of the cutter's own, far above those servers pick.
      local number
      for (( number = 6000 + RANDOM % 1000; ; number++ )); do
        [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]] || break
      done
      CUT_DIR=/tmp/.X11-unix
      CUT_SOCKET="X$number"
      STATUS_DIR="$E2E_WORK"
      CLIENT_ENV=(env -u WAYLAND_DISPLAY DISPLAY=":$number")
      ;;
    weston)
      local runtime="$E2E_WORK/runtime"
      mkdir -p -m 0700 "$runtime"
      XDG_RUNTIME_DIR="$runtime" start_bounded 3000 "$E2E_WORK/weston.log" \
        weston --backend=headless-backend.so --use-pixman --socket=cutter-weston --width=1024 --height=768
      WAIT_INTERVAL=0.1 wait_until 15000 test -S "$runtime/cutter-weston" \
        || fail "weston did not start: $(tail -n 5 "$E2E_WORK/weston.log")"
      PROTOCOL=wayland
      SERVER="$runtime/cutter-weston"
      CUT_DIR="$runtime"
      CUT_SOCKET=cut
      STATUS_DIR="$E2E_WORK"
      CLIENT_ENV=(env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$CUT_SOCKET")
      ;;
    sway)
      test_user_start
      CUTTER="$(test_user_share "$CUTTER")"
      local i
      for i in "${!PROGRAMS[@]}"; do PROGRAMS[i]="$(test_user_share "${PROGRAMS[i]}")"; done
      start_sway
      PROTOCOL=wayland
      SERVER="$WL_RUNTIME/$WL_SOCKET"
      CUT_DIR="$WL_RUNTIME"
      CUT_SOCKET=cut
      STATUS_DIR="$WL_RUNTIME"
      CLIENT_ENV=("${RUN_AS[@]}" env -i PATH="/usr/bin:/bin" HOME=/nonexistent XDG_RUNTIME_DIR="$WL_RUNTIME"
                  WAYLAND_DISPLAY="$CUT_SOCKET" ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}"
                  LSAN_OPTIONS="${LSAN_OPTIONS:-}")
      ;;
    *) fail "no place '$PLACE': x11, weston or sway" ;;
  esac
}

# start_cutter NAME ARGS...: the cutter (as the user where the programs run
# as one), listening once this returns; its status in CUT_STATUS.
start_cutter() {
  local name="$1" status
  shift
  status="$STATUS_DIR/$name.cut-status"
  rm -f "$CUT_DIR/$CUT_SOCKET" "$status"
  local runner=()
  [[ "$PLACE" == sway ]] && runner=("${RUN_AS[@]}")
  start_bounded 120 "$E2E_WORK/$name.cutter" "${runner[@]}" "$CUTTER" --protocol "$PROTOCOL" \
    --listen "$CUT_DIR/$CUT_SOCKET" --server "$SERVER" --status "$status" "$@"
  CUTTER_PID="$BOUNDED_PID"
  WAIT_INTERVAL=0.01 wait_until 10000 test -S "$CUT_DIR/$CUT_SOCKET" \
    || fail "the connection cutter did not listen: $(cat "$E2E_WORK/$name.cutter")"
  CUT_STATUS="$status"
}

# frame_message N: the message that ended frame N, from the cutter's status
# (empty until then).
frame_message() { sed -n "s/^frame $1 message //p" "$CUT_STATUS" 2>/dev/null; }
has_frame() { [[ -n "$(frame_message "$1")" ]]; }

# count_first_frames PROGRAM: the messages through its first frames, in
# FIRST_MESSAGES.
count_first_frames() {
  local program="$1" name
  name="$(basename "$program")-count"
  start_cutter "$name"
  start_program "$name" 120 "${CLIENT_ENV[@]}" "$program"
  WAIT_INTERVAL=0.05 wait_until 60000 has_frame "$FIRST_FRAMES" \
    || fail "$(basename "$program") did not show $FIRST_FRAMES frames through the cutter within 60 s: $(head -n 1 "$CUT_STATUS"); $(tail -n 3 "$E2E_WORK/$name.log")"
  FIRST_MESSAGES="$(frame_message "$FIRST_FRAMES")"
  kill -TERM "$(program_pid "$name")"
  wait_for_end "$name" "$END_LIMIT_MS" >/dev/null
  kill -TERM "$CUTTER_PID" 2>/dev/null || true
}

# cut_run PROGRAM HOW VALUE: one run cut there (--after-messages or
# --after-frames); checks how it ended, and notes its line in CUT_SAID.
cut_run() {
  local program="$1" how="$2" value="$3" name status cut_at ended_at report
  name="$(basename "$program")-$how-$value"
  start_cutter "$name" "--after-$how" "$value"
  start_program "$name" 120 "${CLIENT_ENV[@]}" "$program"
  # The cutter ends at its cut.
  WAIT_INTERVAL=0.01 wait_until 60000 cutter_done || fail "$name: the cutter never cut: $(cat "$CUT_STATUS")"
  cut_at=$(now_ms)
  status="$(wait_for_end "$name" $(( CUT_LIMIT_MS + END_LIMIT_MS )))"
  ended_at=$(now_ms)
  [[ "$status" != running ]] || fail "$name: $(basename "$program") still runs $(( ended_at - cut_at )) ms after the cut"
  report="$(sanitizer_report "$E2E_WORK/$name.log")"
  [[ -z "$report" ]] || fail "$name: the cut set off a sanitizer: $report"
  [[ "$status" == "exit 1" ]] \
    || fail "$name: $(basename "$program") ended with $status after the cut, not exit 1; stderr: $(head -c 600 "$E2E_WORK/$name.log")"
  [[ "$(wc -l <"$E2E_WORK/$name.log")" -eq 1 ]] &&
    grep -qE "^$(basename "$program"): (lost the display|cannot open the display)" "$E2E_WORK/$name.log" \
    || fail "$name: $(basename "$program") should say in one line of its own that it lost the display, said: $(head -c 600 "$E2E_WORK/$name.log")"
  CUT_TOOK=$(( ended_at - cut_at ))
  CUT_SAID="$(sed "s/^$(basename "$program"): //" "$E2E_WORK/$name.log")"
  rm -f "$E2E_WORK/$name.log" "$E2E_WORK/$name.cutter"
}

cutter_done() { ! kill -0 "$CUTTER_PID" 2>/dev/null; }

# check_every_cut PROGRAM
check_every_cut() {
  local program="$1" k frames took slowest=0 said=() slow=()
  count_first_frames "$program"
  note "$(basename "$program"): $FIRST_MESSAGES messages through its first $FIRST_FRAMES frames"
  for (( k = 1; k <= FIRST_MESSAGES; k++ )); do
    cut_run "$program" messages "$k"
    took=$CUT_TOOK
    if (( took > CUT_LIMIT_MS )); then
      # A busy machine may keep a run from the processor a while: once
      # more before it counts.
      cut_run "$program" messages "$k"
      (( CUT_TOOK <= CUT_LIMIT_MS )) \
        || fail "$(basename "$program") cut after message $k ended $took and $CUT_TOOK ms after the cut (limit $CUT_LIMIT_MS ms)"
      slow+=("$k: $took ms")
      took=$CUT_TOOK
    fi
    (( took > slowest )) && slowest=$took
    said+=("$CUT_SAID")
  done
  for frames in "${LATER_FRAMES[@]}"; do
    cut_run "$program" frames "$frames"
    (( CUT_TOOK <= CUT_LIMIT_MS )) \
      || fail "$(basename "$program") cut after frame $frames ended $CUT_TOOK ms after the cut (limit $CUT_LIMIT_MS ms)"
    (( CUT_TOOK > slowest )) && slowest=$CUT_TOOK
    said+=("$CUT_SAID")
  done
  note "$(basename "$program"): cut after each of messages 1 to $FIRST_MESSAGES and after frames ${LATER_FRAMES[*]}:" \
       "exit 1 and one line every time, at most $slowest ms after the cut${slow:+ (again after a slow run: ${slow[*]})}:"
  printf '%s\n' "${said[@]}" | sort | uniq -c | sed 's/^/  | /'
}

main() {
  # Full stacks for what LeakSanitizer finds: the suppressions tell a
  # library's allocations (libdecor's) from ours.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0"
  e2e_init "cutter-$PLACE"
  require_executable "$CUTTER" "${PROGRAMS[@]}"
  start_place
  local program
  for program in "${PROGRAMS[@]}"; do check_every_cut "$program"; done
  note "PASS"
}

main "$@"
