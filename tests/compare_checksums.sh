#!/usr/bin/env bash
# compare_checksums.sh WHERE NATIVE_PROGRAM COMMAND...: runs the seeded frames
# of frame_checksums on this machine and through COMMAND (the same program
# built for another place: WebAssembly under node, arm64 under qemu, Windows
# under wine); every frame's checksum must be the same. WHERE names the other
# place. The first frame that differs is named.
set -euo pipefail

where="$1" native="$2"
shift 2
if [[ ! -x "$native" ]]; then
  echo "compare_checksums: no native frame_checksums at $native (build the native tests first)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

started=$SECONDS
timeout -k 5 300 "$native" >"$work/native.txt"
# Windows programs end their lines with CR LF.
timeout -k 5 900 "$@" | tr -d '\r' >"$work/other.txt"

frames="$(wc -l <"$work/native.txt")"
if [[ "$frames" -lt 9000 ]]; then
  echo "compare_checksums: only $frames frames from the native program" >&2
  exit 1
fi
# The first line that differs: "swirl 1560 <checksum>" names program and frame.
first="$(paste -d ' ' "$work/native.txt" "$work/other.txt" |
         awk '$1 != $4 || $2 != $5 || $3 != $6 { print NR ": " $0; exit }')"
if [[ -n "$first" || "$(wc -l <"$work/other.txt")" -ne "$frames" ]]; then
  read -r line program frame native_sum other_program other_frame other_sum <<<"${first:-}"
  if [[ -n "$first" ]]; then
    echo "compare_checksums: FAILED: $program frame $frame differs $where" \
         "(native $native_sum, $where ${other_sum:-missing}; line ${line%:})" >&2
  else
    echo "compare_checksums: FAILED: $where gave $(wc -l <"$work/other.txt") frames, the native program $frames" >&2
  fi
  exit 1
fi
# Identical blank frames would prove nothing: the pictures must change.
distinct="$(awk '{ print $3 }' "$work/native.txt" | sort -u | wc -l)"
if [[ "$distinct" -lt $(( frames / 2 )) ]]; then
  echo "compare_checksums: only $distinct distinct pictures in $frames frames" >&2
  exit 1
fi
echo "compare_checksums: $frames frames ($(grep -c '^swirl' "$work/native.txt") of swirl," \
     "$(grep -c '^worms' "$work/native.txt") of worms), $distinct distinct pictures, identical $where" \
     "($(( SECONDS - started )) s)"
