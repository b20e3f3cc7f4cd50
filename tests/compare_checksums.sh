#!/usr/bin/env bash
# compare_checksums.sh NATIVE_PROGRAM NODE WASM_PROGRAM_JS: runs the seeded
# frames of frame_checksums on this machine and as WebAssembly under node;
# every frame's checksum must be the same.
set -euo pipefail

native="$1" node="$2" wasm="$3"
if [[ ! -x "$native" ]]; then
  echo "compare_checksums: no native frame_checksums at $native (build the native tests first)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

timeout -k 5 120 "$native" >"$work/native.txt"
# Node 20's fetch would make the Emscripten loader fetch the .wasm file.
timeout -k 5 240 "$node" --no-experimental-fetch "$wasm" >"$work/wasm.txt"

frames="$(wc -l <"$work/native.txt")"
if [[ "$frames" -lt 1000 ]]; then
  echo "compare_checksums: only $frames frames from the native program" >&2
  exit 1
fi
if ! diff -q "$work/native.txt" "$work/wasm.txt" >/dev/null; then
  echo "compare_checksums: the WebAssembly frames differ from the native ones; first differences:" >&2
  diff "$work/native.txt" "$work/wasm.txt" | head -n 10 >&2
  exit 1
fi
# Identical blank frames would prove nothing: the pictures must change.
distinct="$(awk '{ print $3 }' "$work/native.txt" | sort -u | wc -l)"
if [[ "$distinct" -lt $(( frames / 2 )) ]]; then
  echo "compare_checksums: only $distinct distinct pictures in $frames frames" >&2
  exit 1
fi
echo "compare_checksums: $frames frames, $distinct distinct pictures, identical in WebAssembly"
