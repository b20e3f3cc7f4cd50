#!/usr/bin/env bash
# present_steadiness.sh's sibling for Wayland: how evenly programs' frames
# reach a compositor, and what they and the compositor cost. Each program
# in turn runs as a client of a private weston (headless, the pixman
# renderer, one 1024x768 output repainting at 60 Hz), twice a round:
#  - plainly: after WARMUP seconds, the CPU the program and weston use over
#    SECONDS seconds (/proc, % of one core);
#  - with libwayland's protocol log (WAYLAND_DEBUG=client): the intervals
#    between the program's commits of its surface, and between the times
#    weston gives in the frame callbacks it answers them with (when it
#    showed them; whole milliseconds), over the same span.
# ROUNDS rounds alternate the programs; the figures are pooled per program:
#   bench/wayland_present_steadiness.sh ROUNDS SECONDS WARMUP PROGRAM...
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/lib.sh
source "$REPO_ROOT/scripts/lib.sh"

rounds="${1:?usage: wayland_present_steadiness.sh ROUNDS SECONDS WARMUP PROGRAM...}"
seconds="${2:?}" warmup="${3:?}"
shift 3
(( $# > 0 )) || { echo "wayland_present_steadiness: no program" >&2; exit 2; }
require_tools weston

work="$(mktemp -d)"
mkdir -m 0700 "$work/runtime"
weston_pid=""
cleanup() {
  [[ -n "$weston_pid" ]] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
XDG_RUNTIME_DIR="$work/runtime" timeout -k 2 $(( rounds * $# * 2 * (seconds + warmup + 10) + 60 )) \
  weston --backend=headless-backend.so --use-pixman --socket=bench --width=1024 --height=768 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [[ -S "$work/runtime/bench" ]] && break; sleep 0.1; done
[[ -S "$work/runtime/bench" ]] || { echo "wayland_present_steadiness: weston did not start" >&2; exit 1; }
compositor="$(pgrep -P "$weston_pid" -x weston || echo "$weston_pid")"

# run PROGRAM LOG [ENV...]: the program on weston for WARMUP + SECONDS
# seconds; prints "PROGRAM_TICKS WESTON_TICKS WALL_NS" of the measured span
# and leaves its stderr in LOG.
run() {
  local program="$1" log="$2" pid before_p before_w started
  shift 2
  env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench "$@" \
    timeout -k 2 $(( seconds + warmup + 20 )) "$program" >/dev/null 2>"$log" &
  pid=$!
  sleep 0.2
  local child
  child="$(pgrep -P "$pid" || echo "$pid")"
  sleep "$warmup"
  before_p="$(cpu_ticks "$child")"
  before_w="$(cpu_ticks "$compositor")"
  started="$(date +%s%N)"
  sleep "$seconds"
  echo "$(( $(cpu_ticks "$child") - before_p )) $(( $(cpu_ticks "$compositor") - before_w )) $(( $(date +%s%N) - started ))"
  kill -TERM "$child" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for (( round = 1; round <= rounds; round++ )); do
  for (( i = 1; i <= $#; i++ )); do
    program="${!i}"
    run "$program" "$work/plain-$i-$round.log" >>"$work/cpu-$i"
    run "$program" "$work/protocol-$i-$round.log" WAYLAND_DEBUG=client >/dev/null
  done
done

for (( i = 1; i <= $#; i++ )); do
  /usr/bin/python3 - "${!i}" "$(getconf CLK_TCK)" "$warmup" "$seconds" "$work/cpu-$i" "$work"/protocol-"$i"-*.log <<'PY'
import re
import sys

name, tck, warmup, seconds, cpu_file, *logs = sys.argv[1:]
tck, warmup, seconds = int(tck), float(warmup), float(seconds)
# libwayland stamps each line with the wall clock's microseconds in 32 bits,
# printed as milliseconds: they wrap every 4295 s.
WRAP = 2**32 / 1000
commits, shown = [], []
for log in logs:
    surface, callbacks, run_commits, run_shown = None, set(), [], []
    first = last = None
    for line in open(log, errors="replace"):
        stamp = re.match(r"\[ *(\d+\.\d+)\]", line)
        if not stamp:
            continue
        at = float(stamp.group(1))
        if first is None:
            first = last = at
            wraps = 0
        if at < last - WRAP / 2:
            wraps += 1
        last = at
        at += wraps * WRAP - first
        # The span the CPU was measured over: after the warm-up (and the
        # start's 0.2 s), for `seconds`.
        start, end = warmup + 0.2, warmup + 0.2 + seconds
        start, end = start * 1000, end * 1000
        if surface is None:
            made = re.search(r"create_surface\(new id wl_surface@(\d+)\)", line)
            if made:
                surface = made.group(1)
            continue
        if f"-> wl_surface@{surface}.frame(new id wl_callback@" in line:
            callbacks.add(re.search(r"wl_callback@(\d+)\)", line).group(1))
        elif f"-> wl_surface@{surface}.commit()" in line and start <= at <= end:
            run_commits.append(at)
        else:
            done = re.search(r" wl_callback@(\d+)\.done\((\d+)\)", line)
            if done and done.group(1) in callbacks:
                callbacks.discard(done.group(1))
                if start <= at <= end:
                    run_shown.append(int(done.group(2)))
    commits += [b - a for a, b in zip(run_commits, run_commits[1:])]
    shown += [b - a for a, b in zip(run_shown, run_shown[1:])]


def spread(values):
    values = sorted(values)
    if not values:
        return "none"
    at = lambda q: values[min(len(values) - 1, int(q * len(values)))]
    return (f"{len(values)} intervals; p01 {at(0.01):.2f} p05 {at(0.05):.2f} median {at(0.5):.2f} "
            f"p95 {at(0.95):.2f} p99 {at(0.99):.2f} ms")


cpu = [tuple(map(int, line.split())) for line in open(cpu_file)]
program = sum(100.0 * p / tck / (wall / 1e9) for p, _, wall in cpu) / len(cpu)
weston = sum(100.0 * w / tck / (wall / 1e9) for _, w, wall in cpu) / len(cpu)
rounds = ", ".join(f"{100.0 * p / tck / (wall / 1e9):.1f}" for p, _, wall in cpu)
print(f"{name}: CPU {program:.1f}% (rounds: {rounds}), weston {weston:.1f}%")
print(f"  commits: {spread(commits)}")
print(f"  shown (frame callbacks): {spread(shown)}")
PY
done
