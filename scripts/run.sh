#!/usr/bin/env bash
# Builds and runs one demo:
#
#   scripts/run.sh [swirl|worms] [--seconds N] [--record] [--clip N]
#
# (default swirl). With a reachable display (X11, or a Wayland desktop) the
# demo simply runs there. Without one, or with --record, it runs for N
# seconds (default 5; swirl takes about 30 to reach its full shape) on a
# private X server, leaves a screenshot of its window in out/ and is ended
# with Escape as a user would. --record also films the last seconds of the
# run (--clip, default 5) and saves them as an animated GIF, 400 pixels wide
# at 10 frames a second, next to the screenshot. Only the pictures are left
# in out/.
#
# It installs what is missing of the run profile (scripts/install-deps.sh),
# and of the headless and record profiles only when it needs them.
#
# `scripts/run.sh web [--seconds N]` builds both demos' web pages instead
# and serves them (see scripts/run-web.sh).
#
# RUN_BINARY=PATH runs that program and builds nothing; RUN_OUT_DIR=DIR
# puts the pictures there instead of out/ (both for tests).
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=xvfb.sh
source "$REPO_ROOT/scripts/xvfb.sh"
BUILD_DIR="$REPO_ROOT/build-run"
OUT_DIR="${RUN_OUT_DIR:-$REPO_ROOT/out}"
RUN_SECONDS=5
RECORD=0
CLIP_SECONDS=5
# The animation: frames a second and width in pixels (the height keeps the
# window's proportions).
CLIP_FPS=10
CLIP_WIDTH=400

XVFB_PID=""
XVFB_DIR=""
DEMO_PID=""

usage() {
  echo "usage: scripts/run.sh [swirl|worms] [--seconds N] [--record] [--clip N] | web [--seconds N]" >&2
  exit 2
}

# build_demo NAME: the run preset (build-run/: the programs alone, tests,
# benchmarks and the package left out).
build_demo() {
  local demo="$1"
  (cd "$REPO_ROOT" && cmake --preset run && cmake --build --preset run --target "$demo")
}

stop_background() {
  # Each is a `timeout` process: it passes TERM on, and kills after 2 s.
  if [[ -n "$DEMO_PID" ]]; then kill -TERM "$DEMO_PID" 2>/dev/null || true; wait "$DEMO_PID" 2>/dev/null || true; fi
  if [[ -n "$XVFB_PID" ]]; then kill -TERM "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  DEMO_PID=""
  XVFB_PID=""
  if [[ -n "$XVFB_DIR" ]]; then rm -rf "$XVFB_DIR"; fi
  XVFB_DIR=""
}

# Starts Xvfb (see xvfb.sh) and points DISPLAY at it; it lives at most as
# long as the run may take. Its display number and log go to a folder of
# their own, removed with it: out/ is for the pictures.
start_private_xvfb() {
  XVFB_DIR="$(mktemp -d "${TMPDIR:-/tmp}/run-xvfb.XXXXXX")"
  xvfb_launch 1024x768x24 $(( RUN_SECONDS + 120 )) "$XVFB_DIR/display" "$XVFB_DIR/log"
  xvfb_wait "$XVFB_DIR/display" "$XVFB_DIR/log" || { echo "run: $XVFB_ERROR" >&2; exit 1; }
}

# demo_window NAME: the demo's visible window (the class is the program
# name) is in WINDOW; 2 when the demo has ended.
demo_window() {
  WINDOW="$(timeout -k 1 5 xdotool search --onlyvisible --class "^$1\$" 2>/dev/null | head -n 1)" || true
  [[ -n "$WINDOW" ]] && return 0
  kill -0 "$DEMO_PID" 2>/dev/null || return 2
  return 1
}

# Prints the demo's window id once it is visible.
wait_for_window() {
  local demo="$1" status=0
  WAIT_INTERVAL=0.1 wait_until 15000 demo_window "$demo" || status=$?
  case "$status" in
    0) echo "$WINDOW" ;;
    1) echo "run: $demo showed no window within 15 s" >&2; return 1 ;;
    *) echo "run: $demo ended before showing a window" >&2; return 1 ;;
  esac
}

# Prints the part of the window on the 1024 x 768 screen as "W H X Y".
window_area() {
  local x y w h
  read -r x y w h < <(window_geometry "$1")
  if (( x < 0 )); then w=$(( w + x )); x=0; fi
  if (( y < 0 )); then h=$(( h + y )); y=0; fi
  (( x + w <= 1024 )) || w=$(( 1024 - x ))
  (( y + h <= 768 )) || h=$(( 768 - y ))
  echo "$w $h $x $y"
}

demo_ended() { ! kill -0 "$DEMO_PID" 2>/dev/null; }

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

# film AREA_W AREA_H AREA_X AREA_Y SECONDS FILE: that part of the screen at
# CLIP_FPS, losslessly; the GIF is made from it once the demo has ended, so
# encoding takes no CPU from the demo while it runs.
film() {
  local w="$1" h="$2" x="$3" y="$4" seconds="$5" file="$6"
  timeout -k 2 $(( seconds + 30 )) ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f x11grab -draw_mouse 0 -framerate "$CLIP_FPS" -video_size "${w}x${h}" -i "$DISPLAY+$x,$y" \
    -t "$seconds" -c:v ffv1 "$file"
}

# make_gif FILM GIF: scaled to CLIP_WIDTH, one palette for the whole clip,
# only the changed part of each frame stored.
make_gif() {
  timeout -k 2 120 ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" \
    -vf "scale=$CLIP_WIDTH:-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none:diff_mode=rectangle" \
    -loop 0 "$2"
}

run_headless() {
  local demo="$1" binary="$2" screenshot="$OUT_DIR/$1-screenshot.png" window status=0
  local clip_file="$OUT_DIR/$1-clip.mkv" animation="$OUT_DIR/$1-animation.gif"
  local w h x y clip=0
  mkdir -p "$OUT_DIR"
  trap stop_background EXIT
  start_private_xvfb
  echo "run: running $demo on Xvfb $DISPLAY for about ${RUN_SECONDS} s"

  timeout -k 2 $(( RUN_SECONDS + 30 )) "$binary" &
  DEMO_PID=$!
  window="$(wait_for_window "$demo")" || { wait "$DEMO_PID" || true; exit 1; }
  read -r w h x y < <(window_area "$window")
  if [[ "$RECORD" -eq 1 ]]; then
    clip=$(( CLIP_SECONDS < RUN_SECONDS ? CLIP_SECONDS : RUN_SECONDS ))
    sleep $(( RUN_SECONDS - clip ))
    echo "run: filming the last $clip s"
    film "$w" "$h" "$x" "$y" "$clip" "$clip_file" || { echo "run: ffmpeg could not film $DISPLAY" >&2; exit 1; }
  else
    sleep "$RUN_SECONDS"
  fi
  timeout -k 1 20 import -window root -crop "${w}x${h}+${x}+${y}" +repage "$screenshot"
  press_escape "$demo" "$window"

  # Escape should end it within a few seconds; the `timeout` around it is
  # only the backstop.
  if ! wait_until 5000 demo_ended; then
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
  if [[ "$RECORD" -eq 1 ]]; then
    make_gif "$clip_file" "$animation" || { echo "run: ffmpeg could not make $animation" >&2; exit 1; }
    rm -f "$clip_file"
    echo "run: animation ($clip s, $CLIP_FPS frames a second) saved to $animation ($(( $(stat -c %s "$animation") / 1024 )) KiB)"
  fi
}

positive_number() {
  [[ "$1" =~ ^[1-9][0-9]*$ ]] || { echo "run: $2 takes a whole number of seconds, not '$1'" >&2; usage; }
}

main() {
  local demo=swirl headless=1 profiles=(run)
  if [[ "${1:-}" == web ]]; then
    # Both demos in a browser: scripts/run-web.sh builds and serves the pages.
    exec bash "$REPO_ROOT/scripts/run-web.sh" "${@:2}"
  fi
  while [[ $# -gt 0 ]]; do
    case "$1" in
      swirl | worms) demo="$1" ;;
      --seconds) positive_number "${2:-}" --seconds; RUN_SECONDS="$2"; shift ;;
      --clip) positive_number "${2:-}" --clip; CLIP_SECONDS="$2"; shift ;;
      --record) RECORD=1 ;;
      *) usage ;;
    esac
    shift
  done
  if [[ "$RECORD" -eq 0 ]] && display_reachable; then headless=0; fi
  (( headless )) && profiles+=(headless)
  (( RECORD )) && profiles+=(record)
  local binary="${RUN_BINARY:-}"
  if [[ -z "$binary" ]]; then
    bash "$REPO_ROOT/scripts/install-deps.sh" "${profiles[@]}"
    build_demo "$demo"
    binary="$BUILD_DIR/$demo/$demo"
  fi
  if (( ! headless )); then
    # An interactive run: it lasts as long as the user wants.
    exec "$binary"
  fi
  unset WAYLAND_DISPLAY
  run_headless "$demo" "$binary"
}

main "$@"
