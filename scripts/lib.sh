# shellcheck shell=bash
# Helpers shared by the scripts, the benchmarks' scripts and the end-to-end
# tests (through scripts/xvfb.sh and tests/e2e/harness.sh). Source it.
#
#   now_ms                     milliseconds since the epoch
#   wait_until MS CHECK...     runs CHECK until it succeeds, for at most MS
#   display_reachable          a display the demos can show on (X11 or Wayland)
#   require_tools TOOL...      fails unless each is on the PATH
#   cpu_ticks PID              the CPU time a process has used, in clock ticks

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# wait_until MILLISECONDS CHECK [ARG...]: runs CHECK every 50 ms
# (WAIT_INTERVAL seconds) until it returns 0, and returns 0. Returns 1 when
# MILLISECONDS have passed first, and CHECK's own status when that is 2 or
# more: a CHECK says so when waiting longer is pointless (the process it
# waits for has ended).
wait_until() {
  local deadline status
  deadline=$(( $(now_ms) + $1 ))
  shift
  while true; do
    status=0
    "$@" || status=$?
    (( status == 0 || status >= 2 )) && return "$status"
    (( $(now_ms) < deadline )) || return 1
    sleep "${WAIT_INTERVAL:-0.05}"
  done
}

# x_display_reachable: DISPLAY names an X server that answers. Without
# xdpyinfo (installed with the headless profile, so maybe not yet): a local
# display counts when its socket is there.
x_display_reachable() {
  [[ -n "${DISPLAY:-}" ]] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then
    timeout -k 1 5 xdpyinfo >/dev/null 2>&1
  elif [[ "$DISPLAY" =~ ^(unix)?:([0-9]+) ]]; then
    [[ -S "/tmp/.X11-unix/X${BASH_REMATCH[2]}" ]]
  else
    return 0
  fi
}

# wayland_display_reachable: WAYLAND_DISPLAY names a compositor's socket
# that is there (a name is looked for in XDG_RUNTIME_DIR).
wayland_display_reachable() {
  local socket="${WAYLAND_DISPLAY:-}"
  [[ -n "$socket" ]] || return 1
  [[ "$socket" == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
  [[ -S "$socket" ]]
}

display_reachable() {
  wayland_display_reachable || x_display_reachable
}

# require_tools TOOL...: fails (not skips) when one is missing: a machine
# without them has not run scripts/install-deps.sh. Through the caller's
# `fail` where it has one (the end-to-end tests), else with status 1.
require_tools() {
  local tool message
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 && continue
    message="$tool is missing (run scripts/install-deps.sh)"
    declare -F fail >/dev/null && fail "$message"
    echo "$(basename "$0" .sh): $message" >&2
    exit 1
  done
}

# cpu_ticks PID: the CPU time, user and system, the process has used so far,
# in clock ticks (/proc/PID/stat).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
