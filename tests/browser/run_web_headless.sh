#!/usr/bin/env bash
# `scripts/run.sh web --seconds N --record` with no display: the pages of
# SITE_DIR open in headless Chromium for N seconds each, a screenshot of
# each is saved, and run.sh says it records nothing.
# Usage: run_web_headless.sh SITE_DIR
set -euo pipefail

SITE_DIR="${1:?usage: run_web_headless.sh SITE_DIR}"
RUN_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/run.sh"
SECONDS_ASKED=2
work="$PWD/run_web_headless.out"
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "FAIL: $*" >&2
  echo "      (output in $work/run.log)" >&2
  exit 1
}

status=0
timeout -k 10 240 env -u DISPLAY -u WAYLAND_DISPLAY RUN_SITE_DIR="$SITE_DIR" RUN_OUT_DIR="$work/pictures" \
  bash "$RUN_SCRIPT" web --seconds "$SECONDS_ASKED" --record >"$work/run.log" 2>&1 || status=$?
[[ "$status" -eq 0 ]] || fail "run.sh web ended with status $status: $(tail -n 5 "$work/run.log")"
grep -q "not recorded" "$work/run.log" || fail "run.sh web did not say that it records nothing"
grep -q "headless Chromium for $SECONDS_ASKED s each" "$work/run.log" \
  || fail "run.sh web did not run the pages for the $SECONDS_ASKED s asked: $(head -n 3 "$work/run.log")"
for demo in swirl worms; do
  [[ -s "$work/pictures/$demo-web-screenshot.png" ]] || fail "no screenshot of $demo in $work/pictures"
  grep -q "run: $demo in Chromium: .* exit code 0" "$work/run.log" \
    || fail "$demo did not end with exit code 0: $(grep "$demo" "$work/run.log" | head -n 3)"
done
echo "run_web_headless: both pages ran for $SECONDS_ASKED s, screenshots in $work/pictures"
