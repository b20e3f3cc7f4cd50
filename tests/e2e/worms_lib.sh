# shellcheck shell=bash
# More helpers for the end-to-end tests, beside lib.sh (source that first):
# held keys, worms' picture and its checks (shared by worms_e2e.sh and
# windows_e2e.sh), and a real X server whose display mode a
# program can switch.

# Pixels a few seconds of tracks paint at the least (about 60000 after 3 s):
# the six newest discs alone, on a screen cleared every frame, cover ~12000.
MIN_PAINTED_PIXELS=20000
# Pixels with a channel of 128 or more: one faint disc reaches about 25, so
# these exist only where discs pile up on a picture that is never cleared.
MIN_BRIGHT_PIXELS=10000
# On a 1280x1024 screen the 1024x768 picture is scaled by 1.25 to 1280x960.
BAND_ROWS=32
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
  command -v Xorg >/dev/null 2>&1 || fail "Xorg is missing (run scripts/install-deps.sh)"
  command -v xrandr >/dev/null 2>&1 || fail "xrandr is missing (run scripts/install-deps.sh)"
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

# screen_mode: "SCREEN MODE", the screen's size and the mode the connected
# output shows, e.g. "1280x1024 1280x1024".
screen_mode() {
  timeout -k 1 5 xrandr 2>/dev/null | awk '
    /^Screen 0:/ { for (i = 1; i < NF; ++i) if ($i == "current") size = $(i + 1) "x" $(i + 3); sub(",", "", size) }
    /^ / && /\*/ && mode == "" { mode = $1 }
    END { print size, mode }'
}

# give_focus WINDOW [SECONDS]: the keyboard focus for a window on a display
# without a window manager (focus_window in lib.sh asks the window
# manager), waited for up to SECONDS (default 5).
give_focus() {
  timeout -k 1 "${2:-5}" xdotool windowfocus --sync "$1" >/dev/null 2>&1 \
    || fail "could not give the keyboard focus to window $1 within ${2:-5} s"
}

# On a screen without the 1024x768 mode: the picture scaled to the full
# width, black bands above and below in every screenshot, tracks between.
check_scaled_between_bands() {
  local width="$1" height="$2" deadline shot top bottom painted bright first last n=0
  sleep 2
  deadline=$(( $(now_ms) + 8000 ))
  while true; do
    n=$(( n + 1 ))
    shot="$E2E_WORK/scaled-$n.ppm"
    grab_screen "$shot"
    read -r top bottom painted bright first last < <(python3 "$E2E_TOOL" bands "$shot" "$BAND_ROWS")
    (( top == 0 && bottom == 0 )) || save_png "$shot"
    (( top == 0 )) || fail "$top pixels in the top $BAND_ROWS rows are not black; see ${shot%.ppm}.png"
    (( bottom == 0 )) || fail "$bottom pixels in the bottom $BAND_ROWS rows are not black; see ${shot%.ppm}.png"
    if (( painted >= MIN_PAINTED_PIXELS && bright >= MIN_BRIGHT_PIXELS )); then
      # Three screenshots at the least, however slow they come: the bands
      # must stay black while the tracks grow.
      if (( n >= 3 )); then break; fi
    elif (( $(now_ms) >= deadline )); then
      save_png "$shot"
      fail "between the bands $painted painted pixels (need $MIN_PAINTED_PIXELS), $bright bright (need $MIN_BRIGHT_PIXELS); see ${shot%.ppm}.png"
    fi
    sleep 0.7
  done
  save_png "$shot"
  note "scaled: rows 0-$(( BAND_ROWS - 1 )) and $(( height - BAND_ROWS ))-$(( height - 1 )) black in $n screenshots; between them $painted painted pixels (rows $first-$last) in ${shot%.ppm}.png"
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

# check_tracks_build_up NAME: screenshots until the tracks are there
# (bounded), so that a busy machine's slower start does not fail the test.
check_tracks_build_up() {
  TRACKS_SHOTS=0
  sleep 3
  if ! WAIT_INTERVAL=0.5 wait_until 8000 tracks_painted "$1"; then
    save_png "$TRACKS_SHOT"
    fail "$TRACKS_PAINTED painted pixels (need $MIN_PAINTED_PIXELS), $TRACKS_BRIGHT bright ones (need $MIN_BRIGHT_PIXELS): no tracks building up; see ${TRACKS_SHOT%.ppm}.png"
  fi
  save_png "$TRACKS_SHOT"
  note "tracks: $TRACKS_PAINTED painted pixels, $TRACKS_BRIGHT bright, in ${TRACKS_SHOT%.ppm}.png"
}

# tracks_painted NAME: one screenshot for check_tracks_build_up, its file
# and counts in TRACKS_SHOT, TRACKS_PAINTED and TRACKS_BRIGHT.
tracks_painted() {
  TRACKS_SHOTS=$(( TRACKS_SHOTS + 1 ))
  TRACKS_SHOT="$E2E_WORK/$1-tracks-$TRACKS_SHOTS.ppm"
  grab_screen "$TRACKS_SHOT"
  read -r TRACKS_PAINTED TRACKS_BRIGHT < <(python3 "$E2E_TOOL" census "$TRACKS_SHOT")
  (( TRACKS_PAINTED >= MIN_PAINTED_PIXELS && TRACKS_BRIGHT >= MIN_BRIGHT_PIXELS ))
}

# check_escape_ends NAME: Escape held down ends it with status 0 within END_LIMIT_MS
# of the press. The caller gives the window the focus first.
check_escape_ends() {
  local name="$1" started status
  started=$(now_ms)
  hold_key Escape "$ESCAPE_HOLD_SECONDS"
  status="$(wait_for_end "$name" $(( started + END_LIMIT_MS - $(now_ms) )))"
  [[ "$status" == "exit 0" ]] \
    || fail "with Escape held $name should exit with status 0 within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "Escape held: exit 0 after $(( $(now_ms) - started )) ms"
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
