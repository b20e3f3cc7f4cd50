#!/usr/bin/env bash
# compare_checksums.sh WHERE NATIVE_PROGRAM COMMAND...: runs the seeded frames
# of frame_checksums on this machine and through COMMAND (the same program
# built for another place: WebAssembly under node, arm64 under qemu); every
# frame's checksum must be the same. WHERE names the other place.
set -euo pipefail

where="$1" native="$2"
shift 2
if [[ ! -x "$native" ]]; then
  echo "compare_checksums: no native frame_checksums at $native (build the native tests first)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

timeout -k 5 120 "$native" >"$work/native.txt"
# Windows programs end their lines with CR LF.
timeout -k 5 240 "$@" | tr -d '\r' >"$work/other.txt"

frames="$(wc -l <"$work/native.txt")"
if [[ "$frames" -lt 1000 ]]; then
  echo "compare_checksums: only $frames frames from the native program" >&2
  exit 1
fi
if ! diff -q "$work/native.txt" "$work/other.txt" >/dev/null; then
  echo "compare_checksums: the frames $where differ from the native ones; first differences:" >&2
  diff "$work/native.txt" "$work/other.txt" | head -n 10 >&2
  exit 1
fi
# Identical blank frames would prove nothing: the pictures must change.
distinct="$(awk '{ print $3 }' "$work/native.txt" | sort -u | wc -l)"
if [[ "$distinct" -lt $(( frames / 2 )) ]]; then
  echo "compare_checksums: only $distinct distinct pictures in $frames frames" >&2
  exit 1
fi
echo "compare_checksums: $frames frames, $distinct distinct pictures, identical $where"
