#!/usr/bin/env bash
# scripts/run.sh --record with no display: the demo runs on a private X
# server and leaves a screenshot of its window and an animated GIF of the
# last seconds, 400 pixels wide at 10 frames a second, and nothing else in
# its folder. What is checked is what was saved, not how fast: on a busy
# machine the film catches fewer frames, each shown longer.
# Usage: run_record_e2e.sh PATH/TO/swirl
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

SWIRL="${1:?usage: run_record_e2e.sh PATH/TO/swirl}"
require_executable "$SWIRL"
RUN_SCRIPT="$E2E_DIR/../../scripts/run.sh"
CLIP_SECONDS=2

# stream_field FILE FIELD: one field of the file's video stream, by ffprobe
# (nb_read_frames decodes every frame to count them).
stream_field() {
  timeout -k 1 30 ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries "stream=$2" -of default=noprint_wrappers=1:nokey=1 "$1"
}

main() {
  e2e_init run_record
  require_tools ffprobe
  local out="$E2E_WORK/pictures" status=0 animation screenshot
  # No display: run.sh must make its own X server.
  start_bounded 280 "$E2E_WORK/run.log" env -u DISPLAY -u WAYLAND_DISPLAY \
    RUN_BINARY="$SWIRL" RUN_OUT_DIR="$out" \
    bash "$RUN_SCRIPT" swirl --record --seconds 3 --clip "$CLIP_SECONDS"
  wait "$BOUNDED_PID" || status=$?
  [[ "$status" -eq 0 ]] || fail "run.sh --record ended with status $status: $(tail -n 5 "$E2E_WORK/run.log")"
  animation="$out/swirl-animation.gif"
  screenshot="$out/swirl-screenshot.png"
  grep -qF "animation (${CLIP_SECONDS} s, 10 frames a second) saved to $animation" "$E2E_WORK/run.log" \
    || fail "run.sh did not say where the animation is: $(tail -n 3 "$E2E_WORK/run.log")"
  [[ -s "$animation" && -s "$screenshot" ]] || fail "no animation or screenshot in $out"
  local left
  left="$(cd "$out" && ls -A | sort | tr '\n' ' ')"
  [[ "$left" == "swirl-animation.gif swirl-screenshot.png " ]] \
    || fail "run.sh left more than the pictures in $out: $left"

  local codec size frames
  codec="$(stream_field "$animation" codec_name)"
  size="$(stream_field "$animation" width)x$(stream_field "$animation" height)"
  frames="$(stream_field "$animation" nb_read_frames)"
  [[ "$codec" == gif ]] || fail "the animation is $codec, not a GIF"
  # swirl's 800 x 600 window at 400 pixels wide.
  [[ "$size" == 400x300 ]] || fail "the animation is $size, not 400x300"
  # At most 10 frames a second for the clip (one more at an end); a busy
  # machine films fewer.
  (( frames <= CLIP_SECONDS * 10 + 1 )) \
    || fail "the animation has $frames frames, more than $(( CLIP_SECONDS * 10 )) at 10 a second"
  # An animation: more than one picture (the clip is not a still), however
  # few frames a busy machine filmed.
  local distinct
  distinct="$(timeout -k 1 30 ffmpeg -nostdin -v error -i "$animation" -f framemd5 - | grep -v '^#' \
    | awk -F, '{ print $NF }' | sort -u | wc -l)"
  (( distinct >= 2 )) || fail "only $distinct different picture in $frames frames: not an animation"
  size="$(stream_field "$screenshot" width)x$(stream_field "$screenshot" height)"
  [[ "$size" == 800x600 ]] || fail "the screenshot is $size, not swirl's 800x600 window"
  note "animation: gif, $size window at 400x300, $frames frames ($distinct distinct), $(stat -c %s "$animation") bytes"
}

main "$@"
