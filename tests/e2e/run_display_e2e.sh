#!/usr/bin/env bash
# scripts/run.sh on a desktop: with a display it runs the demo there, as it
# is, and starts no X server of its own: on X11 (DISPLAY) and on a
# Wayland-only desktop (WAYLAND_DISPLAY, no DISPLAY). The program run is a
# stand-in that notes which display it was given and ends at once.
# Usage: run_display_e2e.sh
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

RUN_SCRIPT="$E2E_DIR/../../scripts/run.sh"

# The cases: name | how run.sh is started (env arguments) | what the program
# must see ("DISPLAY WAYLAND_DISPLAY", - for unset; env takes -u first). @X@ is the test's X
# server, @RUNTIME@ its runtime folder with a compositor's socket.
CASES=(
  "x11|-u WAYLAND_DISPLAY DISPLAY=@X@|@X@ -"
  "wayland only|-u DISPLAY XDG_RUNTIME_DIR=@RUNTIME@ WAYLAND_DISPLAY=wayland-e2e|- wayland-e2e"
  "wayland by path|-u DISPLAY WAYLAND_DISPLAY=@RUNTIME@/wayland-e2e|- @RUNTIME@/wayland-e2e"
)

# A Wayland socket that is there: run.sh looks for it, and the stand-in
# never talks to it.
make_socket() {
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$1" \
    || fail "could not make a socket at $1"
}

main() {
  e2e_init run_display
  start_xvfb 640x480x24
  local x_display="$DISPLAY" runtime="$E2E_WORK/runtime" program="$E2E_WORK/stand-in.sh"
  mkdir -m 700 "$runtime"
  make_socket "$runtime/wayland-e2e"
  cat >"$program" <<STAND_IN
#!/usr/bin/env bash
echo "\${DISPLAY:--} \${WAYLAND_DISPLAY:--}" >"$E2E_WORK/seen"
STAND_IN
  chmod +x "$program"

  local case name how expected seen out status
  for case in "${CASES[@]}"; do
    IFS='|' read -r name how expected <<<"$case"
    how="${how//@X@/$x_display}"; how="${how//@RUNTIME@/$runtime}"
    expected="${expected//@X@/$x_display}"; expected="${expected//@RUNTIME@/$runtime}"
    out="$E2E_WORK/out-${name// /-}"
    rm -f "$E2E_WORK/seen"
    status=0
    # shellcheck disable=SC2086  # the env arguments are words
    timeout -k 2 60 env $how RUN_BINARY="$program" RUN_OUT_DIR="$out" \
      bash "$RUN_SCRIPT" swirl >"$E2E_WORK/run.log" 2>&1 || status=$?
    [[ "$status" -eq 0 ]] || fail "$name: run.sh ended with status $status: $(tail -n 3 "$E2E_WORK/run.log")"
    seen="$(cat "$E2E_WORK/seen" 2>/dev/null || echo "nothing: it was not run")"
    [[ "$seen" == "$expected" ]] \
      || fail "$name: the demo saw displays '$seen', expected '$expected' ($(tail -n 3 "$E2E_WORK/run.log"))"
    if grep -q Xvfb "$E2E_WORK/run.log" || [[ -e "$out" ]]; then
      fail "$name: run.sh made a private X server or pictures instead of using the desktop: $(head -n 3 "$E2E_WORK/run.log")"
    fi
    note "$name: the demo ran on the desktop ($seen)"
  done
  note "PASS"
}

main "$@"
