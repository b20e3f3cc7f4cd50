#!/usr/bin/env bash
# Builds and runs one demo: `scripts/run.sh [swirl|worms]` (default swirl).
# With a reachable display the demo simply runs there. Without one it runs
# for a few seconds on a private X server, leaves a screenshot in out/ and
# is ended with Escape as a user would.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$REPO_ROOT/build"
OUT_DIR="$REPO_ROOT/out"
RUN_SECONDS=5

XVFB_PID=""
DEMO_PID=""

usage() {
  echo "usage: scripts/run.sh [swirl|worms]" >&2
  exit 2
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

build_demo() {
  local demo="$1"
  bash "$REPO_ROOT/scripts/install-deps.sh"
  # The default build type (RelWithDebInfo) is the one scripts/test.sh
  # uses too, so the two share build/ without rebuilding everything.
  cmake -S "$REPO_ROOT" -B "$BUILD_DIR"
  cmake --build "$BUILD_DIR" -j2 --target "$demo"
}

display_reachable() {
  [[ -n "${DISPLAY:-}" ]] && timeout -k 1 5 xdpyinfo >/dev/null 2>&1
}

stop_background() {
  # Each is a `timeout` process: it passes TERM on, and kills after 2 s.
  if [[ -n "$DEMO_PID" ]]; then kill -TERM "$DEMO_PID" 2>/dev/null || true; wait "$DEMO_PID" 2>/dev/null || true; fi
  if [[ -n "$XVFB_PID" ]]; then kill -TERM "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  DEMO_PID=""
  XVFB_PID=""
}

# Starts Xvfb on a display number it picks itself and points DISPLAY at it.
start_xvfb() {
  local display_file="$1" deadline
  # -noreset: without it the server resets whenever its last client leaves,
  # and a client connecting during the reset is refused.
  timeout -k 2 120 Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$display_file" 2>"$OUT_DIR/xvfb.log" &
  XVFB_PID=$!
  deadline=$(( $(now_ms) + 10000 ))
  until grep -q '^[0-9]' "$display_file" 2>/dev/null; do
    kill -0 "$XVFB_PID" 2>/dev/null || { echo "run: Xvfb did not start, see $OUT_DIR/xvfb.log" >&2; exit 1; }
    (( $(now_ms) < deadline )) || { echo "run: Xvfb did not start within 10 s" >&2; exit 1; }
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$display_file")"
  until display_reachable; do
    (( $(now_ms) < deadline )) || { echo "run: Xvfb on $DISPLAY does not answer" >&2; exit 1; }
    sleep 0.05
  done
}

# Prints the demo's window id once it is visible (the class is the program name).
wait_for_window() {
  local demo="$1" window="" deadline
  deadline=$(( $(now_ms) + 15000 ))
  while [[ -z "$window" ]]; do
    kill -0 "$DEMO_PID" 2>/dev/null || { echo "run: $demo ended before showing a window" >&2; return 1; }
    (( $(now_ms) < deadline )) || { echo "run: $demo showed no window within 15 s" >&2; return 1; }
    sleep 0.1
    window="$(timeout -k 1 5 xdotool search --onlyvisible --class "^$demo\$" 2>/dev/null | head -n 1)" || true
  done
  echo "$window"
}

# Ends the demo the way a user would: swirl on a press of Escape, worms once
# Escape is held down.
press_escape() {
  local demo="$1" window="$2"
  # No window manager here: give the window the keyboard focus directly.
  timeout -k 1 5 xdotool windowfocus --sync "$window" || true
  if [[ "$demo" == worms ]]; then
    timeout -k 1 5 xdotool keydown Escape
    sleep 0.5
    timeout -k 1 5 xdotool keyup Escape
  else
    timeout -k 1 5 xdotool key Escape
  fi
}

run_headless() {
  local demo="$1" binary="$2" screenshot="$OUT_DIR/$1-screenshot.png" window status=0
  mkdir -p "$OUT_DIR"
  trap stop_background EXIT
  start_xvfb "$OUT_DIR/xvfb.display"
  echo "run: no display reachable; running $demo on Xvfb $DISPLAY for about ${RUN_SECONDS} s"

  timeout -k 2 $(( RUN_SECONDS + 30 )) "$binary" &
  DEMO_PID=$!
  window="$(wait_for_window "$demo")" || { wait "$DEMO_PID" || true; exit 1; }
  sleep "$RUN_SECONDS"
  timeout -k 1 20 import -window root "$screenshot"
  press_escape "$demo" "$window"

  # Escape should end it within a few seconds; the `timeout` around it is
  # only the backstop.
  local deadline=$(( $(now_ms) + 5000 ))
  while kill -0 "$DEMO_PID" 2>/dev/null && (( $(now_ms) < deadline )); do sleep 0.05; done
  if kill -0 "$DEMO_PID" 2>/dev/null; then
    echo "run: $demo did not end within 5 s of Escape" >&2
    kill -TERM "$DEMO_PID" 2>/dev/null || true
  fi
  wait "$DEMO_PID" || status=$?
  DEMO_PID=""
  stop_background
  if [[ "$status" -ne 0 ]]; then
    echo "run: $demo exited with status $status (expected 0)" >&2
    exit 1
  fi
  echo "run: $demo exited with status 0"
  echo "run: screenshot saved to $screenshot"
}

main() {
  local demo="${1:-swirl}"
  case "$demo" in
    swirl | worms) ;;
    *) usage ;;
  esac
  build_demo "$demo"
  local binary="$BUILD_DIR/$demo/$demo"
  if display_reachable; then
    # An interactive run: it lasts as long as the user wants.
    exec "$binary"
  fi
  unset WAYLAND_DISPLAY
  run_headless "$demo" "$binary"
}

main "$@"
