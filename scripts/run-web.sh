#!/usr/bin/env bash
# `scripts/run.sh web`: builds the web pages and serves build-web/site on
# 127.0.0.1, printing the address to open (port $WEB_PORT, default 8000, or
# any free one if that is taken). With no display it instead opens both
# pages in headless Chromium, saves a screenshot of each in out/ after a
# few seconds, ends them with Escape and says where the pictures are.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SITE_DIR="$REPO_ROOT/build-web/site"
OUT_DIR="$REPO_ROOT/out"

display_reachable() {
  [[ -n "${WAYLAND_DISPLAY:-}" ]] && return 0
  [[ -n "${DISPLAY:-}" ]] && timeout -k 1 5 xdpyinfo >/dev/null 2>&1
}

bash "$REPO_ROOT/scripts/build-web.sh"
if display_reachable; then
  echo "run: serving $SITE_DIR; open the address below in a browser (Ctrl-C stops it)"
  exec node "$REPO_ROOT/web/serve.mjs" "$SITE_DIR" "${WEB_PORT:-8000}"
fi
echo "run: no display reachable; running both pages in headless Chromium"
timeout -k 10 120 node "$REPO_ROOT/tests/web/screenshots.mjs" "$SITE_DIR" "$OUT_DIR"
