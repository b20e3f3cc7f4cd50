#!/usr/bin/env bash
# `scripts/run.sh web [--seconds N]`: builds the web pages and serves
# build-web/site on 127.0.0.1, printing the address to open (port $WEB_PORT,
# default 8000, or any free one if that is taken); with --seconds it stops
# serving after N seconds. With no display it instead opens both pages in
# headless Chromium (installing it if missing), saves a screenshot of each
# in out/ after N seconds (default 4), ends them with Escape and says where
# the pictures are. It records no animation: --record says so and goes on.
#
# RUN_SITE_DIR=DIR uses the pages there and builds nothing; RUN_OUT_DIR=DIR
# puts the pictures there instead of out/ (both for tests).
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
source "$REPO_ROOT/scripts/lib.sh"
SITE_DIR="${RUN_SITE_DIR:-$REPO_ROOT/build-web/site}"
OUT_DIR="${RUN_OUT_DIR:-$REPO_ROOT/out}"
SECONDS_GIVEN=""

usage() {
  echo "usage: scripts/run.sh web [--seconds N]" >&2
  exit 2
}

while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds)
      [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "run: --seconds takes a whole number of seconds, not '${2:-}'" >&2; usage; }
      SECONDS_GIVEN="$2"
      shift ;;
    --record | --clip)
      echo "run: the web pages are not recorded (no animation is saved); $1 is ignored" >&2
      [[ "$1" == --clip ]] && shift ;;
    *) usage ;;
  esac
  shift
done

if [[ -z "${RUN_SITE_DIR:-}" ]]; then
  bash "$REPO_ROOT/scripts/build-web.sh"
fi
if display_reachable; then
  if [[ -n "$SECONDS_GIVEN" ]]; then
    echo "run: serving $SITE_DIR for $SECONDS_GIVEN s; open the address below in a browser"
    status=0
    timeout -k 2 "$SECONDS_GIVEN" node "$REPO_ROOT/pages/serve.mjs" "$SITE_DIR" "${WEB_PORT:-8000}" || status=$?
    # timeout's 124: the time is up, as asked.
    [[ "$status" -eq 124 ]] && status=0
    exit "$status"
  fi
  echo "run: serving $SITE_DIR; open the address below in a browser (Ctrl-C stops it)"
  exec node "$REPO_ROOT/pages/serve.mjs" "$SITE_DIR" "${WEB_PORT:-8000}"
fi
bash "$REPO_ROOT/scripts/install-deps.sh" browser
seconds="${SECONDS_GIVEN:-4}"
echo "run: no display reachable; running both pages in headless Chromium for $seconds s each"
timeout -k 10 $(( 120 + 2 * seconds )) node "$REPO_ROOT/tests/browser/screenshots.mjs" "$SITE_DIR" "$OUT_DIR" "$seconds"
