#!/usr/bin/env bash
# The Windows screen savers under wine, on a private X server, as Windows
# runs them:
#  - Swirl.scr /s: a window over the whole screen, the pointer hidden
#    there, swirl's trails drawn; a one-pixel move of the mouse leaves it
#    running, a move of more than a few pixels ends it with status 0, and
#    so do a key and a click;
#  - Worms.scr /s: worms' tracks over the whole screen; a key ends it;
#  - Swirl.scr /p HWND: a window of its own in the preview window another
#    program gives it (tests/windows/preview_host.cpp), filling it, the
#    keyboard focus left where it was; destroying that window ends it with
#    status 0. (Wine shows nothing a process draws in a child of another
#    process's window: the preview's pixels are read back in one process,
#    by preview_window_test.cpp.)
#  - /c and no argument at all: a message box saying there is nothing to
#    set, which Return closes, status 0.
# Usage: windows_saver_e2e.sh PATH/TO/Swirl.scr PATH/TO/Worms.scr PATH/TO/preview_host.exe
#          PATH/TO/preview_window_test.exe
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/worms_lib.sh"

SWIRL="${1:?usage: windows_saver_e2e.sh Swirl.scr Worms.scr preview_host.exe}"
WORMS="${2:?usage: windows_saver_e2e.sh Swirl.scr Worms.scr preview_host.exe}"
PREVIEW_HOST="${3:?usage: windows_saver_e2e.sh Swirl.scr Worms.scr preview_host.exe preview_window_test.exe}"
PREVIEW_TEST="${4:?usage: windows_saver_e2e.sh Swirl.scr Worms.scr preview_host.exe preview_window_test.exe}"
WINE_RUN="$E2E_DIR/../../scripts/wine-run.sh"

saver_cleanup() {
  e2e_cleanup
  [[ -n "${DEMOS_WINEPREFIX:-}" ]] && bash "$WINE_RUN" --stop "$DEMOS_WINEPREFIX"
}

# start_saver NAME PROGRAM.scr: PROGRAM.scr /s, its window found (in
# SAVER_WINDOW) and covering the screen, the keyboard focus given to it.
start_saver() {
  start_program "$1" 120 bash "$WINE_RUN" "$2" /s
  SAVER_WINDOW="$(find_window_named Demo)"
  check_covers_screen "$SAVER_WINDOW" 1024 768
  give_focus "$SAVER_WINDOW" 30
}

# check_ends NAME HOW: the saver NAME ends with status 0 after HOW.
check_ends() {
  local status
  status="$(wait_for_end "$1" "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] || fail "$1: after $2 the saver's status is '$status', expected 'exit 0'"
  note "$1: $2 ends it, status 0"
}

# pointer_hidden: the pointer's picture over the saver has no pixel that
# shows (XFixes: the cursor image the server shows there).
pointer_hidden() {
  "$E2E_PYTHON" -c '
import sys
from Xlib import display
from Xlib.ext import xfixes
d = display.Display()
d.xfixes_query_version()
image = d.xfixes_get_cursor_image(d.screen().root)
sys.exit(0 if not any(pixel >> 24 for pixel in image.cursor_image) else 1)'
}

check_swirl_saver() {
  local started
  timeout -k 1 5 xdotool mousemove 500 400 || fail "xdotool could not move the pointer"
  started=$(now_ms)
  start_saver swirl-saver "$SWIRL"
  check_trails_drawn "$started" 1024x768+0+0
  wait_until 10000 pointer_hidden || fail "the pointer shows over the saver"
  note "the pointer is hidden over the saver"
  # Jitter: single pixels either way, each time the saver's turn to look.
  local step
  for step in "1 0" "-1 1" "0 -1" "1 0"; do
    # shellcheck disable=SC2086 # the step's two numbers
    timeout -k 1 5 xdotool mousemove_relative -- $step || fail "xdotool could not move the pointer"
    sleep 0.5
  done
  sleep 2
  program_running swirl-saver || fail "a one-pixel move of the mouse ended the saver: $(wait_for_end swirl-saver 0)"
  note "swirl-saver: one-pixel moves leave it running"
  timeout -k 1 5 xdotool mousemove_relative 40 0 || fail "xdotool could not move the pointer"
  check_ends swirl-saver "a 40-pixel move of the mouse"

  start_saver swirl-key "$SWIRL"
  sleep 2
  timeout -k 1 5 xdotool key a || fail "xdotool could not press a key"
  check_ends swirl-key "a key"

  start_saver swirl-click "$SWIRL"
  sleep 2
  timeout -k 1 5 xdotool click 1 || fail "xdotool could not click"
  check_ends swirl-click "a click"
}

check_worms_saver() {
  start_saver worms-saver "$WORMS"
  TRACKS_SHOTS=0
  WAIT_INTERVAL=0.5 wait_until 60000 tracks_painted worms-saver \
    || fail "$TRACKS_PAINTED painted pixels (need $MIN_PAINTED_PIXELS), $TRACKS_BRIGHT bright (need $MIN_BRIGHT_PIXELS): no worms; see ${TRACKS_SHOT%.ppm}.png"
  save_png "$TRACKS_SHOT"
  note "worms-saver: tracks, $TRACKS_PAINTED painted pixels in ${TRACKS_SHOT%.ppm}.png"
  timeout -k 1 5 xdotool key Escape || fail "xdotool could not press a key"
  check_ends worms-saver "a key"
}

check_preview() {
  local host width height result
  # The host: the end file, and the saver, in Windows' own terms.
  local end_file="$E2E_WORK/preview.end"
  rm -f "$end_file"
  start_program preview 240 bash "$WINE_RUN" "$PREVIEW_HOST" "$(winepath_of "$SWIRL")" "$(winepath_of "$end_file")"
  host="$(find_window_named 'Preview host')"
  # The settings have the focus while the saver starts in their preview.
  give_focus "$host" 30
  wait_until 120000 grep -q '^preview ' "$E2E_WORK/preview.log" \
    || fail "the saver showed nothing in the preview: $(tail -n 3 "$E2E_WORK/preview.log")"
  # (A Windows program's lines end in CR LF.)
  read -r _ width height < <(tr -d '\r' <"$E2E_WORK/preview.log" | grep '^preview ')
  [[ "$width $height" == "320 240" ]] || fail "the saver's window in the preview is $width x $height, expected 320 x 240"
  note "preview: the saver's window fills the host's 320 x 240 client area"
  sleep 2
  has_input_focus "$host" || fail "the saver took the keyboard focus from the preview's window"
  touch "$end_file"
  result="$(wait_for_end preview 60000)"
  [[ "$result" == "exit 0" ]] || fail "the preview host ended with '$result': $(tail -n 3 "$E2E_WORK/preview.log")"
  tr -d '\r' <"$E2E_WORK/preview.log" | grep -qx 'exit 0' \
    || fail "the saver's status, its preview window destroyed: $(tail -n 1 "$E2E_WORK/preview.log"), expected exit 0"
  note "preview: its window destroyed, the saver ended with status 0"
}

# winepath_of PATH: PATH as a Windows program of the prefix sees it.
winepath_of() { echo "Z:${1//\//\\}"; }

# check_settings NAME ARGS...: the saver run with ARGS shows a message box
# titled Swirl saying there is nothing to set; Return ends it, status 0.
check_settings() {
  local name="$1" box status
  shift
  start_program "$name" 120 bash "$WINE_RUN" "$SWIRL" "$@"
  box="$(find_window_named Swirl)"
  give_focus "$box" 30
  timeout -k 1 5 xdotool key Return || fail "xdotool could not press Return"
  status="$(wait_for_end "$name" "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] || fail "$name: after Return the status is '$status', expected 'exit 0'"
  note "$name: the settings' message box, closed by Return: status 0"
}

main() {
  require_executable "$SWIRL" "$WORMS" "$PREVIEW_HOST" "$PREVIEW_TEST"
  e2e_init windows_saver
  trap saver_cleanup EXIT
  start_xvfb 1024x768x24 600
  export DEMOS_WINEPREFIX="$E2E_WORK/wine"
  timeout -k 2 60 bash "$WINE_RUN" --start "$DEMOS_WINEPREFIX" || fail "wine did not start"
  check_swirl_saver
  check_worms_saver
  check_preview
  timeout -k 5 240 bash "$WINE_RUN" "$PREVIEW_TEST" --gtest_brief=1 >"$E2E_WORK/preview_test.log" 2>&1 \
    || fail "the preview's pixels: $(tail -n 20 "$E2E_WORK/preview_test.log")"
  note "preview_window_test: the preview shows the frames fitted to it, and ends with its window"
  check_settings settings-c /c
  check_settings settings-none
  note "PASS"
}

main "$@"
