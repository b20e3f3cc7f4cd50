#!/usr/bin/env bash
# check_no_display_libraries.sh PROGRAM...: fails if any program needs a
# display library (SDL, OpenGL, EGL, X11, Wayland) of its own. Reads the
# dynamic section, so it works on programs built for another machine too.
set -euo pipefail
status=0
for program in "$@"; do
  needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  [[ -n "$needed" ]] || { echo "FAIL: $program: no dynamic section read" >&2; status=1; continue; }
  display="$(grep -E '^lib(SDL2|GL|GLX|EGL|OpenGL|X11|xcb|wayland)' <<<"$needed" || true)"
  if [[ -n "$display" ]]; then
    echo "FAIL: $(basename "$program") needs $(tr '\n' ' ' <<<"$display")" >&2
    status=1
  else
    echo "$(basename "$program"): $(tr '\n' ' ' <<<"$needed")"
  fi
done
exit "$status"
