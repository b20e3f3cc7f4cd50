# shellcheck shell=bash
# worms' picture and its checks, for the end-to-end tests of worms on every
# backend (X11, Wayland, Windows), beside harness.sh (source that first).

# Pixels a few seconds of tracks paint at the least (about 60000 after 3 s):
# the six newest discs alone, on a screen cleared every frame, cover ~12000.
MIN_PAINTED_PIXELS=20000
# Pixels with a channel of 128 or more: one faint disc reaches about 25, so
# these exist only where discs pile up on a picture that is never cleared.
MIN_BRIGHT_PIXELS=10000
# On a 1280x1024 screen the 1024x768 picture is scaled by 1.25 to 1280x960.
BAND_ROWS=32

# check_scaled_between_bands WIDTH HEIGHT: on a screen of that size without
# the 1024x768 mode, the picture scaled to the full width, black bands above
# and below in every screenshot, tracks between.
check_scaled_between_bands() {
  local height="$2" deadline shot top bottom painted bright first last n=0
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
