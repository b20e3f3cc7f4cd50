#!/usr/bin/env bash
# How evenly programs' frames reach the screen, measured from outside: each
# program in turn runs in an 800 x 600 window on a private X server (Xvfb),
# and after WARMUP seconds the X server's damage reports on its window are
# timed for SECONDS seconds, with the CPU the program used meanwhile. ROUNDS
# rounds alternate the programs, and the intervals are pooled per program:
#   bench/present_steadiness.sh ROUNDS SECONDS WARMUP PROGRAM...
# prints p01/p05/median/p95/p99 of the intervals and the mean CPU (% of one
# core, llvmpipe's threads included) of each, and the X server's CPU
# meanwhile (its damage reports to this script included).
# build/bench/bare_present is the floor: a bare program presenting a tiny
# change on the same 16 ms tick. DEPTH=16 (or 30, 32) runs the X server at
# that depth instead of 24.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/xvfb.sh
source "$REPO_ROOT/scripts/xvfb.sh"

rounds="${1:?usage: present_steadiness.sh ROUNDS SECONDS WARMUP PROGRAM...}"
seconds="${2:?}" warmup="${3:?}"
shift 3
(( $# > 0 )) || { echo "present_steadiness: no program" >&2; exit 2; }

work="$(mktemp -d)"
cleanup() {
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_launch "1024x768x${DEPTH:-24}" $(( rounds * $# * (seconds + warmup + 10) + 60 )) "$work/display" "$work/xvfb.log"
xvfb_wait "$work/display" "$work/xvfb.log" || { echo "present_steadiness: $XVFB_ERROR" >&2; exit 1; }
server="$(pgrep -P "$XVFB_PID" Xvfb)"  # XVFB_PID is the timeout around it

for (( round = 1; round <= rounds; round++ )); do
  for (( i = 1; i <= $#; i++ )); do
    program="${!i}"
    timeout -k 2 $(( seconds + warmup + 20 )) "$program" >"$work/program.log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 100); do
      window="$(xdotool search --onlyvisible --pid "$(pgrep -P "$pid" || echo "$pid")" 2>/dev/null | head -n 1 || true)"
      [[ -n "$window" ]] && break
      sleep 0.1
    done
    [[ -n "$window" ]] || { echo "present_steadiness: $program showed no window" >&2; exit 1; }
    child="$(pgrep -P "$pid" || echo "$pid")"
    sleep "$warmup"
    before="$(cpu_ticks "$child")" server_before="$(cpu_ticks "$server")"
    started="$(date +%s%N)"
    /usr/bin/python3 "$REPO_ROOT/bench/present_times.py" "$window" "$seconds" >"$work/times-$i-$round"
    used=$(( $(cpu_ticks "$child") - before )) server_used=$(( $(cpu_ticks "$server") - server_before ))
    wall_ns=$(( $(date +%s%N) - started ))
    echo "$used $wall_ns $(getconf CLK_TCK) $server_used" >>"$work/cpu-$i"
    kill -TERM "$child" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
done

for (( i = 1; i <= $#; i++ )); do
  cat "$work"/times-"$i"-* >/dev/null
  /usr/bin/python3 - "${!i}" "$work/cpu-$i" "$work"/times-"$i"-* <<'PY'
import sys
name, cpu_file, *runs = sys.argv[1:]
intervals = []
for run in runs:
    times = [int(line) for line in open(run) if line.strip()]
    intervals += [(b - a) / 1e6 for a, b in zip(times, times[1:])]
intervals.sort()
def at(q):
    return intervals[min(len(intervals) - 1, int(q * len(intervals)))]
cpu = [tuple(map(int, line.split())) for line in open(cpu_file)]
def mean_percent(field):
    return sum(100.0 * row[field] / row[2] / (row[1] / 1e9) for row in cpu) / len(cpu)
print(f"{name}: {len(intervals)} intervals; p01 {at(0.01):.2f} p05 {at(0.05):.2f} "
      f"median {at(0.5):.2f} p95 {at(0.95):.2f} p99 {at(0.99):.2f} ms; CPU {mean_percent(0):.1f}%, "
      f"X server {mean_percent(3):.1f}%")
PY
done
