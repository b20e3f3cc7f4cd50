# shellcheck shell=bash
# A private X server (Xvfb) on a display number the server picks itself.
# Sourced by scripts/run.sh and tests/e2e/harness.sh. Two steps, so the caller
# can take charge of the server's process before waiting for it:
#
#   xvfb_launch WxHxD LIFETIME DISPLAY_FILE LOG_FILE   # sets XVFB_PID
#   xvfb_wait DISPLAY_FILE LOG_FILE || complain "$XVFB_ERROR"
#
# and DISPLAY then points at it (WAYLAND_DISPLAY is unset, so programs take
# the X server). x_server_wait waits so for other X servers too. Also where
# a window is on it: window_geometry.

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# xvfb_launch WxHxD LIFETIME DISPLAY_FILE LOG_FILE: starts Xvfb in the
# background under `timeout -k 2 LIFETIME`, with XVFB_ARGS if set;
# XVFB_PID is the pid of `timeout`.
xvfb_launch() {
  local geometry="$1" lifetime="$2" display_file="$3" log="$4"
  : >"$display_file"
  # -displayfd: the server writes its display number once it accepts
  # connections. -noreset: without it the server resets whenever its last
  # client leaves, and a client connecting during the reset is refused.
  # shellcheck disable=SC2086  # XVFB_ARGS: more options, word by word
  timeout -k 2 "$lifetime" Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset ${XVFB_ARGS:-} \
    3>"$display_file" >"$log" 2>&1 &
  XVFB_PID=$!
}

# xvfb_wait DISPLAY_FILE LOG_FILE: waits up to 10 s for the server started by
# xvfb_launch to answer and exports DISPLAY. Returns 1 with the reason in
# XVFB_ERROR when it does not.
xvfb_wait() {
  x_server_wait Xvfb "$XVFB_PID" "$1" "$2" 10
}

# x_server_numbered PID DISPLAY_FILE: the server has written its display
# number (once it accepts connections); 2 when its process is gone.
x_server_numbered() {
  [[ -s "$2" ]] && grep -q '^[0-9]' "$2" && return 0
  kill -0 "$1" 2>/dev/null || return 2
  return 1
}

# x_server_wait NAME PID DISPLAY_FILE LOG_FILE SECONDS: xvfb_wait for any X
# server started (under `timeout`, pid PID) with -displayfd writing to
# DISPLAY_FILE.
x_server_wait() {
  local name="$1" pid="$2" display_file="$3" log="$4" deadline status=0
  XVFB_ERROR=""
  deadline=$(( $(now_ms) + $5 * 1000 ))
  wait_until $(( $5 * 1000 )) x_server_numbered "$pid" "$display_file" || status=$?
  case "$status" in
    0) ;;
    1) XVFB_ERROR="$name gave no display number within $5 s"; return 1 ;;
    *) XVFB_ERROR="$name did not start: $(tail -n 5 "$log")"; return 1 ;;
  esac
  export DISPLAY=":$(head -n 1 "$display_file")"
  unset WAYLAND_DISPLAY
  wait_until $(( deadline - $(now_ms) )) x_display_reachable \
    || { XVFB_ERROR="$name on $DISPLAY does not answer"; return 1; }
}

# window_geometry WINDOW: "X Y WIDTH HEIGHT" of the window's client area, in
# screen coordinates.
window_geometry() {
  timeout -k 1 5 xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}
