# shellcheck shell=bash
# The harness every end-to-end test sources (then calls e2e_init): failing,
# skipping and the tools a test needs; private X servers (Xvfb, and Xorg on
# the dummy driver for display modes) and a window manager; the programs
# under test, their windows, keys sent to them and screenshots; the checks
# the tests of several programs and backends share. Helpers for one kind of
# test live beside it: worms_lib.sh (worms' picture), reliability_lib.sh,
# wayland_lib.sh (weston), wlroots_lib.sh (sway, cage).
# Every process started here is bounded by `timeout -k` and is stopped by
# the exit trap, so a failing test leaves nothing behind.

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/xvfb.sh
source "$E2E_DIR/../../scripts/xvfb.sh"
E2E_TOOL="$E2E_DIR/e2e_tool.py"
# The X clients among the tools (x_tool.py) run on Debian's python3-xlib,
# installed for Debian's own interpreter, whatever python3 comes first on
# the PATH.
E2E_PYTHON=/usr/bin/python3
[[ -x "$E2E_PYTHON" ]] || E2E_PYTHON=python3
E2E_NAME=""
E2E_WORK=""
# How long a program may take to end by itself once it has its reason to
# (Escape, a signal, no display or a lost one). What is checked is that it
# ends, and how; not how fast: a sanitizer build's exit on a busy machine
# takes seconds (LeakSanitizer scans all its memory), and a program that
# does not end at all is caught all the same.
END_LIMIT_MS=10000
E2E_PIDS=()  # `timeout` processes to stop on exit, newest last

# fail MESSAGE: ends the test with a clear message.
fail() {
  echo "FAIL: $*" >&2
  [[ -n "$E2E_WORK" ]] && echo "      (screenshots and logs in $E2E_WORK)" >&2
  exit 1
}

note() { echo "$E2E_NAME: $*"; }

# CTest's SKIP_RETURN_CODE for the tests that may skip: a skip shows as
# "Not Run", not as a pass.
SKIP_CODE=77

# skip MESSAGE: ends the test as skipped, saying why.
skip() {
  echo "SKIP: ${E2E_NAME:-$(basename "$0" .sh)}: $*"
  exit "$SKIP_CODE"
}

# require_tools TOOL... (scripts/lib.sh): fails when one is missing.

# require_executable PATH...: each is a program the test can run.
require_executable() {
  local program
  for program in "$@"; do
    [[ -f "$program" && -x "$program" ]] || fail "$program is not an executable"
  done
}

# e2e_init NAME: a fresh work directory (kept for looking at after a failure)
# and the clean-up trap.
e2e_init() {
  E2E_NAME="$1"
  E2E_WORK="$PWD/$1.out"
  rm -rf "$E2E_WORK"
  mkdir -p "$E2E_WORK"
  require_tools Xvfb xdpyinfo xdotool xwininfo xprop wmctrl openbox import python3 timeout
  "$E2E_PYTHON" -c 'import Xlib.ext.damage' 2>/dev/null \
    || fail "python3-xlib is missing for $E2E_PYTHON (run scripts/install-deps.sh)"
  trap e2e_cleanup EXIT
  # So that the EXIT trap also runs when the test itself is stopped.
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
}

e2e_cleanup() {
  local i pid
  # Newest first: the programs go before their X server.
  for (( i=${#E2E_PIDS[@]}-1; i>=0; i-- )); do
    pid="${E2E_PIDS[$i]}"
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    # `timeout -k` turns a lingering TERM into KILL; this just waits for it.
    wait "$pid" 2>/dev/null || true
  done
  # Each `timeout` leads a process group of its own: whatever is left in one
  # (a program whose wrapper has gone) must not outlive the test.
  for pid in "${E2E_PIDS[@]}"; do
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
}

# start_bounded SECONDS LOGFILE COMMAND...: runs a command in the background
# under `timeout -k`; its pid (that of `timeout`) is in BOUNDED_PID.
start_bounded() {
  local seconds="$1" log="$2"
  shift 2
  timeout -k 2 "$seconds" "$@" >"$log" 2>&1 &
  BOUNDED_PID=$!
  E2E_PIDS+=("$BOUNDED_PID")
}

# start_xvfb WxHxD [SECONDS]: a private X server on a free display (the
# server picks it), DISPLAY pointing at it once it answers (see
# scripts/xvfb.sh). It lives at most as long as a whole test may take:
# SECONDS, 120 unless the test says more.
start_xvfb() {
  local geometry="$1"
  xvfb_launch "$geometry" "${2:-120}" "$E2E_WORK/display" "$E2E_WORK/xvfb.log"
  E2E_PIDS+=("$XVFB_PID")
  xvfb_wait "$E2E_WORK/display" "$E2E_WORK/xvfb.log" || fail "$XVFB_ERROR"
  note "Xvfb $geometry on $DISPLAY"
}

# write_dummy_xorg_config FILE: Xorg on the dummy video driver with a
# 1280x1024 desktop that also offers 1024x768 and 800x600. It adds no input
# devices (only the XTEST ones that xdotool drives), so it never takes a
# real keyboard or mouse.
write_dummy_xorg_config() {
  cat >"$1" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x1024" "1024x768" "800x600"
    Virtual 1280 1024
  EndSubSection
EndSection
EOF
}

# dummy_xorg_unavailable: prints why this machine cannot run Xorg on the
# dummy driver, nothing when it can. Xorg wants root to load a config file
# given by its full path; a missing package is the installer's fault, not a
# reason to skip.
dummy_xorg_unavailable() {
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "Xorg with a config file of our own needs root"
    return 0
  fi
  require_tools Xorg xrandr
  [[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]] \
    || fail "the dummy video driver for Xorg is missing (run scripts/install-deps.sh)"
}

# start_dummy_xorg: Xorg on the dummy driver, on a display number the server
# picks (so parallel tests cannot collide), DISPLAY pointing at it once it
# answers. -sharevts and -novtswitch keep it off the machine's consoles.
start_dummy_xorg() {
  local config="$E2E_WORK/xorg-dummy.conf" display_file="$E2E_WORK/xorg-display" xorg_pid
  write_dummy_xorg_config "$config"
  : >"$display_file"
  timeout -k 2 60 Xorg -displayfd 3 -config "$config" -noreset -nolisten tcp \
    -sharevts -novtswitch -keeptty -logfile "$E2E_WORK/xorg.log" \
    3>"$display_file" >"$E2E_WORK/xorg.out" 2>&1 &
  xorg_pid=$!
  E2E_PIDS+=("$xorg_pid")
  # Xorg's own log says why it did not start, in its (EE) lines.
  x_server_wait Xorg "$xorg_pid" "$display_file" "$E2E_WORK/xorg.out" 15 \
    || fail "$XVFB_ERROR $(grep -F '(EE)' "$E2E_WORK/xorg.log" 2>/dev/null | tail -n 5)"
  note "Xorg (dummy driver) on $DISPLAY"
}

# start_vnc_server WxH: a VNC server's X server (Xtigervnc, no network
# port: the tests need its display, not a viewer) at depth 24, DISPLAY
# pointing at it once it answers.
start_vnc_server() {
  local display_file="$E2E_WORK/vnc-display" vnc_pid
  require_tools Xtigervnc xrandr
  : >"$display_file"
  timeout -k 2 120 Xtigervnc -displayfd 3 -geometry "$1" -depth 24 -rfbport -1 -SecurityTypes None \
    -nolisten tcp 3>"$display_file" >"$E2E_WORK/vnc.log" 2>&1 &
  vnc_pid=$!
  E2E_PIDS+=("$vnc_pid")
  x_server_wait Xtigervnc "$vnc_pid" "$display_file" "$E2E_WORK/vnc.log" 15 || fail "$XVFB_ERROR"
  note "Xtigervnc $1 on $DISPLAY"
}

# randr_configuration: what xrandr says of the screen and every output
# (sizes, modes, positions, the current and preferred marks), to compare
# before and after.
randr_configuration() { timeout -k 1 5 xrandr --verbose 2>/dev/null | grep -v -E '^\s+(Identifier|Timestamp|Subpixel|Gamma|Brightness|Clones|CRTC|CRTCs|Transform|filter|Panning|Tracking|Border)'; }

# screen_mode: "SCREEN MODE", the screen's size and the mode the connected
# output shows, e.g. "1280x1024 1280x1024".
screen_mode() {
  timeout -k 1 5 xrandr 2>/dev/null | awk '
    /^Screen 0:/ { for (i = 1; i < NF; ++i) if ($i == "current") size = $(i + 1) "x" $(i + 3); sub(",", "", size) }
    /^ / && /\*/ && mode == "" { mode = $1 }
    END { print size, mode }'
}

# screen_mode_is "SIZE MODE": xrandr reports that (MODE: what it reports).
screen_mode_is() {
  MODE="$(screen_mode)"
  [[ "$MODE" == "$1" ]]
}

# wait_for_screen_mode EXPECTED WHAT: until xrandr reports "SIZE MODE" (bounded).
wait_for_screen_mode() {
  local expected="$1" what="$2"
  wait_until 3000 screen_mode_is "$expected" \
    || fail "$what: the screen (size, mode) is '$MODE', expected '$expected'"
  note "$what: screen and mode $expected"
}

# start_window_manager: openbox, which turns close requests (_NET_CLOSE_WINDOW,
# the close box, Alt+F4) into WM_DELETE_WINDOW messages to the client.
start_window_manager() {
  local status=0
  start_bounded 120 "$E2E_WORK/openbox.log" openbox --sm-disable
  wait_until 10000 window_manager_running "$BOUNDED_PID" || status=$?
  case "$status" in
    0) ;;
    1) fail "openbox did not take over the display within 10 s" ;;
    *) fail "openbox did not start: $(tail -n 5 "$E2E_WORK/openbox.log")" ;;
  esac
}

# window_manager_running PID: a window manager has taken the display; 2
# when its process PID has gone.
window_manager_running() {
  timeout -k 1 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
  kill -0 "$1" 2>/dev/null || return 2
  return 1
}

window_managed() {
  timeout -k 1 5 xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'
}

# wait_until_managed WINDOW: until the window manager has taken the window.
wait_until_managed() {
  wait_until 5000 window_managed "$1" \
    || fail "the window manager did not take window $1 within 5 s"
}

# start_program NAME SECONDS COMMAND...: runs the program under test in the
# background; its own pid ends up in $E2E_WORK/NAME.pid and how it ended in
# $E2E_WORK/NAME.status ("exit N" or "signal N"). Its output goes to
# $E2E_WORK/NAME.log.
start_program() {
  local name="$1" seconds="$2"
  shift 2
  rm -f "$E2E_WORK/$name.pid" "$E2E_WORK/$name.status"
  start_bounded "$seconds" "$E2E_WORK/$name.log" \
    python3 "$E2E_TOOL" run "$E2E_WORK/$name.status" "$E2E_WORK/$name.pid" "$@"
}

# program_pid NAME: the pid of the program itself (not of its wrappers).
program_pid() {
  # Generous: a program under valgrind on a busy machine takes seconds.
  WAIT_INTERVAL=0.02 wait_until 60000 test -s "$E2E_WORK/$1.pid" || fail "$1 did not start within 60 s"
  head -n 1 "$E2E_WORK/$1.pid"
}

program_running() {
  [[ ! -e "$E2E_WORK/$1.status" ]] && kill -0 "$(program_pid "$1")" 2>/dev/null
}

# wait_for_end NAME MILLISECONDS: prints how the program ended ("exit N",
# "signal N"), or "running" if it is still going at the deadline.
wait_for_end() {
  if WAIT_INTERVAL=0.02 wait_until "$2" test -s "$E2E_WORK/$1.status"; then
    head -n 1 "$E2E_WORK/$1.status"
  else
    echo "running"
  fi
}

# visible_window SEARCH...: 0 with FOUND_WINDOW set once `xdotool search
# --onlyvisible SEARCH...` finds a window.
visible_window() {
  FOUND_WINDOW="$(timeout -k 1 5 xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1)" || true
  [[ -n "$FOUND_WINDOW" ]]
}

# program_window PID: visible_window of the process PID; 2 when it has gone.
program_window() {
  visible_window --pid "$1" && return 0
  kill -0 "$1" 2>/dev/null || return 2
  return 1
}

# find_window NAME [SECONDS]: the id of the program's visible window, as
# soon as it is mapped (polled more often than `xdotool search --sync`
# does; tests time things from it). Waits up to SECONDS (default 10; more
# for programs that take long to show one, as under valgrind).
find_window() {
  local name="$1" seconds="${2:-60}" pid
  pid="$(program_pid "$name")"
  wait_until $(( seconds * 1000 )) program_window "$pid" \
    || fail "$name (pid $pid) showed no window within $seconds s; its output: $(tail -n 5 "$E2E_WORK/$name.log")"
  echo "$FOUND_WINDOW"
}

# find_window_named TITLE: like find_window, for a window with that exact title.
find_window_named() {
  # Generous: wine's cold start on a new X display takes over 10 s on a busy machine.
  wait_until 60000 visible_window --name "^$1\$" || fail "no window named '$1' showed within 60 s"
  echo "$FOUND_WINDOW"
}

# swirl's trails are looked for from 1.8 s after its window shows, until
# they are there or TRAILS_UNTIL_MS has passed: a bound for a machine busy
# ten times over its cores, where frames come slowly and trails grow
# slowly. (After the first shuffle, 2.5 s after start, a random angle step
# below one may freeze the particles, each trail one dot; new particles
# keep coming and add their marks, so the pixels still grow.)
TRAILS_FROM_MS=1800
TRAILS_UNTIL_MS=60000
# Coloured pixels the trails of about 20 particles give at the least (about
# 3000 at 2 s on a quiet machine).
MIN_TRAIL_PIXELS=2000

# check_trails_drawn SHOWN_AT_MS WxH+X+Y: swirl's trails in that part of the
# screen; SHOWN_AT_MS is when its window showed (or, later still, started).
check_trails_drawn() {
  local shown_at="$1" area="$2" shot count=0 best=0 n=0 taken_at
  while (( $(now_ms) < shown_at + TRAILS_FROM_MS )); do sleep 0.05; done
  while true; do
    n=$(( n + 1 ))
    # The last few screenshots kept, for a look after a failure.
    rm -f "$E2E_WORK/trails-$(( n - 5 )).ppm"
    shot="$E2E_WORK/trails-$n.ppm"
    taken_at=$(( $(now_ms) - shown_at ))
    grab_screen "$shot" "$area"  # PNGs later: the time window is short
    count=$(python3 "$E2E_TOOL" coloured "$shot")
    (( count > best )) && best=$count
    (( count >= MIN_TRAIL_PIXELS )) && break
    if (( $(now_ms) >= shown_at + TRAILS_UNTIL_MS )); then
      for shot in "$E2E_WORK"/trails-*.ppm; do save_png "$shot"; done
      fail "at most $best pixels differ from the background and black (need $MIN_TRAIL_PIXELS): no trails drawn; see $E2E_WORK/trails-*.png"
    fi
  done
  save_png "$shot"
  note "trails: $count coloured pixels in a screenshot $taken_at ms in"
}

# check_swirl_client_area WINDOW WHERE: swirl's client area is 800 x 600
# with its top-left at screen position (32, 32); WHERE says on what desktop.
check_swirl_client_area() {
  local window="$1" where="$2" geometry
  geometry="$(window_geometry "$window")"
  [[ "$geometry" == "32 32 800 600" ]] \
    || fail "$where swirl's client area (x y width height) is '$geometry', expected '32 32 800 600'"
  note "$where: client area 800 x 600 at (32, 32)"
}

# check_covers_screen WINDOW WIDTH HEIGHT
check_covers_screen() {
  local window="$1" width="$2" height="$3" geometry
  geometry="$(window_geometry "$window")"
  [[ "$geometry" == "0 0 $width $height" ]] \
    || fail "window client area (x y width height) is '$geometry', expected '0 0 $width $height' (the whole screen)"
  note "window $window covers the screen: $width x $height at (0, 0)"
}

# pointer_at "x:X y:Y": the pointer is there (LOCATION: where it is).
pointer_at() {
  LOCATION="$(timeout -k 1 5 xdotool getmouselocation 2>/dev/null | cut -d' ' -f1-2)"
  [[ "$LOCATION" == "$1" ]]
}

# check_pointer_centred WIDTH HEIGHT: the program moves the pointer to the
# middle of the screen (the caller moved it to a corner before the start).
check_pointer_centred() {
  local expected="x:$(( $1 / 2 )) y:$(( $2 / 2 ))"
  wait_until 2000 pointer_at "$expected" \
    || fail "the pointer is at '$LOCATION', expected the screen centre '$expected'"
  note "pointer moved to the screen centre ($expected)"
}

# grab_screen FILE.ppm [WxH+X+Y]: the screen (or that part of it), 8 bits
# per channel, taken by GRAB_SCREEN_WITH: grab_x_screen, or what a test on
# another kind of display sets (wlroots_lib.sh: grab_compositor_screen).
GRAB_SCREEN_WITH=grab_x_screen
grab_screen() { "$GRAB_SCREEN_WITH" "$@"; }

# grab_x_screen FILE.ppm [WxH+X+Y]: grab_screen on the X server DISPLAY.
grab_x_screen() {
  local file="$1" crop=()
  [[ $# -ge 2 ]] && crop=(-crop "$2" +repage)
  timeout -k 1 10 import -window root "${crop[@]}" -depth 8 "ppm:$file" \
    || fail "could not take a screenshot of $DISPLAY"
}

# save_png FILE.ppm: a PNG next to it, for people.
save_png() {
  timeout -k 1 10 convert "$1" "${1%.ppm}.png" || true
}

# screenshot FILE.ppm [WxH+X+Y]: grab_screen, with the PNG.
screenshot() {
  grab_screen "$@"
  save_png "$1"
}

# focus_window WINDOW: makes it the active window, so it gets the keys.
# The manager's active window changes before the X server moves the
# keyboard focus (a key sent in between goes to the window before), and a
# manager may turn a request down (an activation it takes for a stolen
# focus): the request is made again every 2 s until the window has the
# keyboard focus, for up to 60 s.
focus_window() {
  local deadline=$(( $(now_ms) + 60000 ))
  while true; do
    timeout -k 1 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    wait_until 2000 has_input_focus "$1" && return 0
    (( $(now_ms) < deadline )) || fail "window $1 did not get the keyboard focus within 60 s of asking the window manager"
  done
}

# give_focus WINDOW [SECONDS]: the keyboard focus for a window on a display
# without a window manager (focus_window asks the window manager), waited
# for up to SECONDS (default 5).
give_focus() {
  timeout -k 1 "${2:-5}" xdotool windowfocus --sync "$1" >/dev/null 2>&1 \
    || fail "could not give the keyboard focus to window $1 within ${2:-5} s"
}

# How long Escape is held: longer than a frame, so a frame starts while it is down.
ESCAPE_HOLD_SECONDS=0.3

# hold_key KEY SECONDS: presses KEY, keeps it down that long, releases it
# (a program that polls whether a key is down per frame misses a quick tap).
hold_key() {
  local key="$1" seconds="$2"
  timeout -k 1 5 xdotool keydown "$key" || fail "xdotool could not press $key"
  sleep "$seconds"
  timeout -k 1 5 xdotool keyup "$key" || fail "xdotool could not release $key"
}

# check_escape_press_ends NAME: one press of Escape ends the program started
# as NAME (swirl) with status 0 within END_LIMIT_MS. The caller gives its
# window the focus first.
check_escape_press_ends() {
  local status
  timeout -k 1 5 xdotool key Escape || fail "xdotool could not press Escape"
  status="$(wait_for_end "$1" "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] \
    || fail "after Escape $1 should exit with status 0 within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "$1: Escape: exit 0"
}

# check_escape_held_ends NAME: Escape held down (worms' way to end) ends the
# program started as NAME with status 0 within END_LIMIT_MS of the press.
# The caller gives its window the focus first.
check_escape_held_ends() {
  local name="$1" started status
  started=$(now_ms)
  hold_key Escape "$ESCAPE_HOLD_SECONDS"
  status="$(wait_for_end "$name" $(( started + END_LIMIT_MS - $(now_ms) )))"
  [[ "$status" == "exit 0" ]] \
    || fail "with Escape held $name should exit with status 0 within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "Escape held: exit 0 after $(( $(now_ms) - started )) ms"
}

# has_input_focus WINDOW: the X server's keyboard focus is on it.
has_input_focus() {
  [[ "$(timeout -k 1 5 xdotool getwindowfocus -f 2>/dev/null)" == "$1" ]]
}

# check_signal_ends LABEL PROGRAM SIGNAL NUMBER: a fresh run of the program,
# sent that signal once its window is up, must end by itself with status
# 128 + NUMBER within END_LIMIT_MS (a clean shutdown, not a death by the signal).
check_signal_ends() {
  local label="$1" program="$2" signal="$3" number="$4" name="$1-$3" pid status
  start_program "$name" 20 "$program"
  find_window "$name" >/dev/null
  pid="$(program_pid "$name")"
  kill -s "$signal" "$pid"
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  [[ "$status" == "exit $(( 128 + number ))" ]] \
    || fail "after SIG$signal $label should exit with status $(( 128 + number )) within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "SIG$signal: exit $(( 128 + number ))"
}

# changed_in_half_second PREFIX [WxH+X+Y]: grabs the screen (or that part
# of it) twice, half a second apart, into PREFIX-a.ppm and PREFIX-b.ppm,
# and prints how many pixels differ.
changed_in_half_second() {
  local prefix="$1"
  shift
  grab_screen "$prefix-a.ppm" "$@"
  sleep 0.5
  grab_screen "$prefix-b.ppm" "$@"
  python3 "$E2E_TOOL" changed "$prefix-a.ppm" "$prefix-b.ppm"
}

# check_animates MIN_PIXELS [WxH+X+Y]: two grabs of the screen (or that part
# of it) half a second apart differ in at least MIN_PIXELS pixels.
check_animates() {
  local min_pixels="$1" changed
  shift
  changed=$(changed_in_half_second "$E2E_WORK/frame" "$@")
  (( changed >= min_pixels )) \
    || fail "only $changed pixels changed in 0.5 s (need $min_pixels): the picture is not animating"
  note "animates: $changed pixels changed in 0.5 s"
}

# A program with no display must give up by itself: within END_LIMIT_MS,
# in the fastest of up to NO_DISPLAY_TRIES runs (a busy machine can delay a
# start; a program that waits for a display never makes it, and is stopped
# 5 s after that limit).
GIVE_UP_LIMIT_MS=$END_LIMIT_MS
NO_DISPLAY_TRIES=3

# check_fails_without_display PROGRAM WHAT ENV_ARGS...: runs the program
# under `env` with those arguments (WHAT says what they take away); every
# run must end by itself, with a non-zero status that is no signal's, and
# exactly one line on stderr.
check_fails_without_display() {
  local program="$1" what="$2" name started elapsed status fastest=999999 lines times=() try
  shift 2
  name="$(basename "$program")"
  for (( try=1; try<=NO_DISPLAY_TRIES; try++ )); do
    status=0
    started=$(now_ms)
    env "$@" timeout -k 1 $(( GIVE_UP_LIMIT_MS / 1000 + 5 )) "$program" \
      >"$E2E_WORK/nodisplay.out" 2>"$E2E_WORK/nodisplay.err" || status=$?
    elapsed=$(( $(now_ms) - started ))
    times+=("${elapsed} ms")
    lines=$(wc -l <"$E2E_WORK/nodisplay.err")
    (( status != 124 && status != 137 )) || fail "$what: $name ran on until killed"
    (( status != 0 )) || fail "$what: $name exited with status 0"
    (( status < 128 )) || fail "$what: $name died of signal $(( status - 128 )); stderr: $(head -c 600 "$E2E_WORK/nodisplay.err")"
    [[ "$lines" -eq 1 && -n "$(tr -d '[:space:]' <"$E2E_WORK/nodisplay.err")" ]] \
      || fail "$what: $name printed $lines lines on stderr instead of one: $(head -c 600 "$E2E_WORK/nodisplay.err")"
    (( elapsed < fastest )) && fastest=$elapsed
    (( fastest < GIVE_UP_LIMIT_MS )) && break
  done
  (( fastest < GIVE_UP_LIMIT_MS )) \
    || fail "$what: $name took at least ${fastest} ms to give up in $NO_DISPLAY_TRIES tries (limit $GIVE_UP_LIMIT_MS ms)"
  note "$what: status $status after ${fastest} ms (tries: ${times[*]}): $(cat "$E2E_WORK/nodisplay.err")"
}

# check_close_request_is_delivered: a client that quits on WM_DELETE_WINDOW
# must get it from the same request the programs are sent; otherwise a
# program surviving that request would prove nothing.
check_close_request_is_delivered() {
  local window status
  start_program probe 20 "$E2E_PYTHON" "$E2E_TOOL" close-probe e2e-close-probe
  window="$(find_window_named e2e-close-probe)"
  wait_until_managed "$window"
  timeout -k 1 5 wmctrl -i -c "$window" || fail "wmctrl could not ask to close the probe window"
  status="$(wait_for_end probe "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] && grep -qx closed "$E2E_WORK/probe.log" \
    || fail "the close request did not reach a test client as WM_DELETE_WINDOW ($status)"
}

# check_close_request_ignored NAME WINDOW: a close request leaves the program
# running with its window.
check_close_request_ignored() {
  local name="$1" window="$2" status
  timeout -k 1 5 wmctrl -i -c "$window" || fail "wmctrl could not ask to close the $name window"
  status="$(wait_for_end "$name" 1000)"
  [[ "$status" == "running" ]] || fail "$name ended on a window close request ($status)"
  timeout -k 1 5 xwininfo -id "$window" >/dev/null 2>&1 \
    || fail "$name's window is gone after a close request"
  note "close request ignored: still running 1 s later"
}
