#!/usr/bin/env bash
# The real program on a private X server for about a minute: its resident
# memory, sampled every 5 s, must be flat once it has warmed up, while it
# keeps drawing. A leak per frame shows as steady growth.
# Skipped in the sanitizer build, whose runtime keeps freed memory in
# quarantine and so grows by design.
# Usage: memory_e2e.sh PATH/TO/PROGRAM [DEMOS_SANITIZE]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_lib.sh"

PROGRAM="${1:?usage: memory_e2e.sh PATH/TO/PROGRAM [DEMOS_SANITIZE]}"
SANITIZE="${2:-OFF}"
require_executable "$PROGRAM"
NAME="$(basename "$PROGRAM")"

RUN_SECONDS=60
SAMPLE_SECONDS=5
# Samples from here on must lie within FLAT_KIB of each other: by then the
# picture, the trails and the GL driver's caches have all reached their size.
FLAT_FROM_SECONDS=40
FLAT_KIB=2048
# Presents in the flat stretch, at the least: about 1250 at 60 per second;
# far fewer mean the program stalled, and a stalled program's memory is
# flat for the wrong reason. Low enough for a busy machine.
MIN_FLAT_FRAMES=250

# sample_memory PID: prints the samples ("SECONDS KIB FRAMES" lines) and
# fails as soon as the program has gone.
sample_memory() {
  local pid="$1" started due rss t
  started=$(now_ms)
  for (( t=0; t<=RUN_SECONDS; t+=SAMPLE_SECONDS )); do
    due=$(( started + t * 1000 ))
    while (( $(now_ms) < due )); do sleep 0.1; done
    program_running "$NAME" \
      || fail "$NAME ended during the run ($(wait_for_end "$NAME" 0)) at about $t s; its output: $(tail -n 5 "$E2E_WORK/$NAME.log")"
    rss="$(rss_kib "$pid")"
    [[ -n "$rss" ]] || fail "could not read VmRSS of $NAME (pid $pid)"
    echo "$t $rss $(frames_counted "$NAME")"
  done
}

# check_flat SAMPLES_FILE: max - min of the samples from FLAT_FROM_SECONDS on.
check_flat() {
  local samples="$1" min max first_frames last_frames spread
  read -r min max first_frames last_frames < <(awk -v from="$FLAT_FROM_SECONDS" '
    $1 >= from {
      if (n == 0 || $2 < min) min = $2
      if (n == 0 || $2 > max) max = $2
      if (n == 0) first = $3
      last = $3
      n++
    }
    END { print min, max, first, last }' "$samples")
  spread=$(( max - min ))
  note "from ${FLAT_FROM_SECONDS} s on: VmRSS between $min and $max KiB (spread $spread KiB, limit $FLAT_KIB), $(( last_frames - first_frames )) frames presented"
  (( spread <= FLAT_KIB )) \
    || fail "$NAME's resident memory grew by $spread KiB between ${FLAT_FROM_SECONDS} s and ${RUN_SECONDS} s (limit $FLAT_KIB KiB): a leak"
  (( last_frames - first_frames >= MIN_FLAT_FRAMES )) \
    || fail "$NAME presented only $(( last_frames - first_frames )) frames between ${FLAT_FROM_SECONDS} s and ${RUN_SECONDS} s (need $MIN_FLAT_FRAMES): it stalled"
}

main() {
  local window pid status samples
  e2e_init "memory-$(basename "$PROGRAM")"
  sanitizer_build "$PROGRAM" "$SANITIZE" \
    && skip "$NAME is built with sanitizers, whose allocator keeps freed memory; memory is measured in the normal build"
  start_xvfb 1024x768x24
  start_program "$NAME" $(( RUN_SECONDS + 30 )) "$PROGRAM"
  window="$(find_window "$NAME")"
  pid="$(program_pid "$NAME")"
  start_frame_counter "$NAME" "$window" $(( RUN_SECONDS + 5 ))

  samples="$E2E_WORK/samples.txt"
  note "VmRSS of $NAME (pid $pid) every ${SAMPLE_SECONDS} s after its window showed:"
  # A failure in sample_memory fails the pipeline (pipefail), and so the test.
  sample_memory "$pid" | tee "$samples" | awk '{ printf "  %3d s  %7d KiB  %6d frames\n", $1, $2, $3 }'
  check_flat "$samples"

  kill -TERM "$pid"
  status="$(wait_for_end "$NAME" "$END_LIMIT_MS")"
  [[ "$status" == "exit 143" ]] || fail "after SIGTERM $NAME should exit with status 143 within $(( END_LIMIT_MS / 1000 )) s, got: $status"
  note "PASS"
}

main "$@"
