#!/usr/bin/env bash
# What a page costs the whole browser, measured from outside: each page in
# turn in a headful Chromium (its own profile, no GPU, as on machines
# without one) filling a 1280 x 1024 private X server (Xvfb), and after
# WARMUP seconds the CPU of every Chromium process added up over SECONDS.
# ROUNDS rounds alternate the pages:
#   bench/chromium_cpu.sh ROUNDS SECONDS WARMUP PAGE.html...
# prints, per page and round, the whole browser's % of one core and its
# share by process kind (browser, gpu-process, renderer, ...). Each PAGE is
# served from its own folder, e.g. build-web/site/worms.html, and may carry
# a query ('bench/pages/floor.html?change=whole': the browser's own cost).
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/xvfb.sh
source "$REPO_ROOT/scripts/xvfb.sh"

rounds="${1:?usage: chromium_cpu.sh ROUNDS SECONDS WARMUP PAGE.html...}"
seconds="${2:?}" warmup="${3:?}"
shift 3
(( $# > 0 )) || { echo "chromium_cpu: no page" >&2; exit 2; }
for page in "$@"; do
  [[ -f "${page%%\?*}" ]] || { echo "chromium_cpu: no page ${page%%\?*}" >&2; exit 2; }
done
CHROMIUM="${DEMOS_CHROMIUM:-/usr/bin/chromium}"

work="$(mktemp -d)"
server_pid="" browser_pid=""
cleanup() {
  [[ -n "$browser_pid" ]] && kill "$browser_pid" 2>/dev/null
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_launch 1280x1024x24 $(( rounds * $# * (seconds + warmup + 20) + 60 )) "$work/display" "$work/xvfb.log"
xvfb_wait "$work/display" "$work/xvfb.log" || { echo "chromium_cpu: $XVFB_ERROR" >&2; exit 1; }

hz="$(getconf CLK_TCK)"
# A process and every one below it.
tree() {
  local pid="$1" child
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do tree "$child"; done
}
# "pid kind ticks" for each process of the browser now.
sample() {
  local pid kind
  for pid in $(tree "$browser_pid"); do
    [[ -r "/proc/$pid/stat" ]] || continue
    # (Chromium's processes rewrite their command lines as one string.)
    kind="$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -o -- '--type=[a-z-]*' | head -n 1 || true)"
    kind="${kind#--type=}"
    echo "$pid ${kind:-browser} $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)"
  done
}

for (( round = 1; round <= rounds; round++ )); do
  for page in "$@"; do
    : >"$work/serve.log"
    node "$REPO_ROOT/pages/serve.mjs" "$(dirname "${page%%\?*}")" 0 >"$work/serve.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do grep -q http "$work/serve.log" && break; sleep 0.1; done
    address="$(grep -o 'http://[^ ]*' "$work/serve.log" | head -n 1)"
    [[ -n "$address" ]] || { echo "chromium_cpu: the server did not start" >&2; exit 1; }
    rm -rf "$work/profile"
    timeout -k 2 $(( warmup + seconds + 30 )) "$CHROMIUM" --no-sandbox --disable-gpu --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync --disable-quic \
      --user-data-dir="$work/profile" --window-position=0,0 --window-size=1280,1024 \
      --app="${address%/}/$(basename "$page")" >/dev/null 2>&1 &
    browser_pid=$!
    sleep "$warmup"
    sample >"$work/before"
    sleep "$seconds"
    sample >"$work/after"
    # By process kind: the ticks each process added (those that started
    # meanwhile count from 0).
    awk -v hz="$hz" -v seconds="$seconds" -v page="$page" -v round="$round" '
      NR == FNR { before[$1] = $3; next }
      { used = $3 - before[$1]; kinds[$2] += used; total += used }
      END {
        line = sprintf("%s, round %d: chromium %.1f %%", page, round, 100 * total / hz / seconds)
        for (kind in kinds) if (kinds[kind] > 0) line = line sprintf(", %s %.1f", kind, 100 * kinds[kind] / hz / seconds)
        print line
      }' "$work/before" "$work/after"
    kill "$browser_pid" 2>/dev/null || true
    wait "$browser_pid" 2>/dev/null || true
    browser_pid=""
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  done
done
