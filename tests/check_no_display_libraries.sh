#!/usr/bin/env bash
# check_no_display_libraries.sh PROGRAM...: fails if any program needs a
# display library (SDL, OpenGL, EGL, X11, Wayland; on Windows the window,
# GDI, OpenGL, Direct3D and compositor DLLs) of its own. Reads the dynamic
# section or the import table, so it works on programs built for another
# machine too.
set -euo pipefail
status=0
for program in "$@"; do
  if [[ "$(head -c 2 "$program")" == MZ ]]; then
    needed="$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')"
  else
    needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  fi
  [[ -n "$needed" ]] || { echo "FAIL: $program: no dynamic section read" >&2; status=1; continue; }
  display="$(grep -iE '^(lib(SDL2|GL|GLX|EGL|OpenGL|X11|xcb|wayland)|(user32|gdi32|opengl32|d3d[0-9]*|dxgi|dwmapi)\.dll)' <<<"$needed" || true)"
  if [[ -n "$display" ]]; then
    echo "FAIL: $(basename "$program") needs $(tr '\n' ' ' <<<"$display")" >&2
    status=1
  else
    echo "$(basename "$program"): $(tr '\n' ' ' <<<"$needed")"
  fi
done
exit "$status"
