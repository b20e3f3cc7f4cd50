# shellcheck shell=bash
# A private X server (Xvfb) on a display number the server picks itself.
# Sourced by scripts/run.sh and tests/e2e/lib.sh. Two steps, so the caller
# can take charge of the server's process before waiting for it:
#
#   xvfb_launch WxHxD LIFETIME DISPLAY_FILE LOG_FILE   # sets XVFB_PID
#   xvfb_wait DISPLAY_FILE LOG_FILE || complain "$XVFB_ERROR"
#
# and DISPLAY then points at it (WAYLAND_DISPLAY is unset, so programs take
# the X server). Also where a window is on it: window_geometry.

xvfb_now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# xvfb_launch WxHxD LIFETIME DISPLAY_FILE LOG_FILE: starts Xvfb in the
# background under `timeout -k 2 LIFETIME`; XVFB_PID is the pid of `timeout`.
xvfb_launch() {
  local geometry="$1" lifetime="$2" display_file="$3" log="$4"
  : >"$display_file"
  # -displayfd: the server writes its display number once it accepts
  # connections. -noreset: without it the server resets whenever its last
  # client leaves, and a client connecting during the reset is refused.
  timeout -k 2 "$lifetime" Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset \
    3>"$display_file" >"$log" 2>&1 &
  XVFB_PID=$!
}

# xvfb_wait DISPLAY_FILE LOG_FILE: waits up to 10 s for the server started by
# xvfb_launch to answer and exports DISPLAY. Returns 1 with the reason in
# XVFB_ERROR when it does not.
xvfb_wait() {
  local display_file="$1" log="$2" deadline
  XVFB_ERROR=""
  deadline=$(( $(xvfb_now_ms) + 10000 ))
  until [[ -s "$display_file" ]] && grep -q '^[0-9]' "$display_file"; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
      XVFB_ERROR="Xvfb did not start: $(tail -n 5 "$log")"
      return 1
    fi
    if (( $(xvfb_now_ms) >= deadline )); then
      XVFB_ERROR="Xvfb gave no display number within 10 s"
      return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$display_file")"
  unset WAYLAND_DISPLAY
  until timeout -k 1 5 xdpyinfo >/dev/null 2>&1; do
    if (( $(xvfb_now_ms) >= deadline )); then
      XVFB_ERROR="Xvfb on $DISPLAY does not answer"
      return 1
    fi
    sleep 0.05
  done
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
