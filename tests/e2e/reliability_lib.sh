# shellcheck shell=bash
# Helpers for the reliability tests (memory, storm, lost display, valgrind),
# beside harness.sh (source that first).

# sanitizer_build PROGRAM FLAG: true when the program carries AddressSanitizer,
# by the build's DEMOS_SANITIZE setting (FLAG) or, should that be missing or
# wrong, by the sanitizer runtime's entry point in the binary itself.
sanitizer_build() {
  local program="$1" flag="${2:-}"
  case "${flag^^}" in
    ON | TRUE | YES | 1) return 0 ;;
  esac
  nm -D "$program" 2>/dev/null | grep -q '__asan_init'
}

# xvfb_wrapper_pid: the pid of the `timeout` around the newest Xvfb (the
# one that start_xvfb keeps).
xvfb_wrapper_pid() {
  local i
  for (( i=${#E2E_PIDS[@]}-1; i>=0; i-- )); do
    if [[ "$(ps -o args= -p "${E2E_PIDS[$i]}" 2>/dev/null)" == *" Xvfb "* ]]; then
      echo "${E2E_PIDS[$i]}"
      return 0
    fi
  done
  fail "no Xvfb is running"
}

# kill_x_server: kills the newest Xvfb itself (the wrapper's one child) with
# SIGKILL, as a crash would, and reaps the wrapper quietly (bash would
# report it as "Killed"). Sets X_SERVER_KILLED_AT (ms) and X_SERVER_PID.
kill_x_server() {
  local wrapper
  wrapper="$(xvfb_wrapper_pid)"
  X_SERVER_PID="$(ps -o pid= --ppid "$wrapper" | tr -d ' ' | head -n 1)"
  [[ -n "$X_SERVER_PID" ]] || fail "Xvfb (under timeout pid $wrapper) is not running"
  kill -KILL "$X_SERVER_PID"
  # shellcheck disable=SC2034  # read by the tests that call this
  X_SERVER_KILLED_AT=$(now_ms)
  wait "$wrapper" 2>/dev/null || true
}

# start_frame_counter NAME WINDOW SECONDS: counts the program's presents in
# the background, into $E2E_WORK/NAME.frames (see frames_counted).
start_frame_counter() {
  local name="$1" window="$2" seconds="$3"
  rm -f "$E2E_WORK/$name.frames"
  start_bounded $(( seconds + 10 )) "$E2E_WORK/$name.counter.log" \
    "$E2E_PYTHON" "$E2E_TOOL" count-frames "$window" "$E2E_WORK/$name.frames" "$seconds"
}

# frames_counted NAME: presents counted so far (0 before the counter starts).
frames_counted() {
  local count=""
  [[ -s "$E2E_WORK/$1.frames" ]] && count="$(head -n 1 "$E2E_WORK/$1.frames")"
  echo "${count:-0}"
}

# rss_kib PID: resident memory of a process, in KiB (from /proc/PID/status).
rss_kib() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null
}

# visible_area WINDOW SCREEN_W SCREEN_H: the part of the window's client area
# on the screen, as WxH+X+Y for grab_screen.
visible_area() {
  local x y w h screen_w="$2" screen_h="$3" left top right bottom
  read -r x y w h < <(window_geometry "$1")
  left=$(( x < 0 ? 0 : x ))
  top=$(( y < 0 ? 0 : y ))
  right=$(( x + w > screen_w ? screen_w : x + w ))
  bottom=$(( y + h > screen_h ? screen_h : y + h ))
  (( right > left && bottom > top )) || fail "window $1 ($w x $h at $x, $y) is off the screen"
  echo "$(( right - left ))x$(( bottom - top ))+$left+$top"
}

# check_still_draws NAME AREA MIN_CHANGED: two screenshots of AREA half a
# second apart differ in at least MIN_CHANGED pixels.
check_still_draws() {
  local name="$1" area="$2" min_changed="$3" changed
  changed=$(changed_in_half_second "$E2E_WORK/$name-draws" "$area")
  save_png "$E2E_WORK/$name-draws-a.ppm"
  save_png "$E2E_WORK/$name-draws-b.ppm"
  (( changed >= min_changed )) \
    || fail "$name: only $changed pixels of its window ($area) changed in 0.5 s (need $min_changed): it no longer draws; see $E2E_WORK/$name-draws-*.png"
  note "$name still draws: $changed pixels of $area changed in 0.5 s"
}

# sanitizer_report FILE: the first line of a sanitizer report in FILE, if any.
sanitizer_report() {
  grep -m 1 -E 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:' "$1" || true
}
