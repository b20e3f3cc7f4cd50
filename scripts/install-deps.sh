#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the demos.
# Does nothing (and never touches apt) when all of them are present.
set -euo pipefail

PACKAGES=(
  # Build
  cmake
  make
  g++
  # Libraries the programs link against
  libsimde-dev          # the compositor's vectors on SSE2, NEON or plain C++
  libsdl2-dev
  libgl-dev
  libglx-mesa0          # the GLX implementation behind libGL
  libgl1-mesa-dri       # llvmpipe: OpenGL on the CPU, no GPU needed
  # The Debian package: icons written as PNG, dependencies from the binaries
  libpng-dev
  dpkg-dev              # dpkg-shlibdeps, for cpack's DEB generator
  desktop-file-utils    # desktop-file-validate, in the package test
  # Tests and benchmarks
  libgtest-dev
  libbenchmark-dev
  valgrind
  # A display for machines without one, and tools to drive and inspect it
  xvfb
  xserver-xorg-core     # Xorg, for the dummy driver below
  xserver-xorg-video-dummy  # an X server with switchable display modes
  x11-xserver-utils     # xrandr
  x11-utils             # xdpyinfo, xwininfo, xprop
  x11-apps              # xwd
  xdotool               # finding windows, sending keys
  libxdamage1           # counting a window's frames (X DAMAGE reports)
  python3-xlib          # X clients in the end-to-end tests' Python tools
  ffmpeg                # recording a demo's window (scripts/run.sh --record)
  wmctrl                # close requests through the window manager
  openbox               # a window manager that turns them into WM_DELETE_WINDOW
  imagemagick           # screenshots (import) and image conversion
  python3               # pixel checks in the end-to-end tests
  procps                # pgrep, ps
  # Wayland: a compositor to run the programs on, EGL (SDL's OpenGL there),
  # and the plugin that draws title bars for clients of compositors that
  # leave that to them (weston, GNOME)
  weston
  libegl1
  libegl-mesa0
  libwayland-egl1
  libdecor-0-plugin-1-cairo
  # The arm64 build: a cross compiler, arm64 libraries beside the host's
  # (multiarch; their amd64 twins are kept at the same version), and qemu to
  # run its tests
  g++-aarch64-linux-gnu
  qemu-user
  libsdl2-dev:arm64
  libgtest-dev:arm64
  # The web pages: Emscripten builds them, node runs its tools and the
  # browser tests, which drive headless Chromium (see install_npm_packages)
  emscripten
  nodejs
  chromium
  # The Windows build: MinGW-w64's cross compiler (the -posix thread model,
  # which GoogleTest needs), GoogleTest's sources to build it for Windows,
  # wine (64-bit, and the small launcher package) to run its tests, NSIS
  # for the installer
  g++-mingw-w64-x86-64-posix
  googletest
  wine64
  wine
  nsis
)

missing_packages() {
  local package status
  for package in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    if [[ "$status" != "ii "* ]]; then
      printf '%s\n' "$package"
    fi
  done
}

as_root() {
  if [[ "$(id -u)" -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "install-deps: need root or sudo to install packages" >&2
    exit 1
  fi
}

main() {
  local missing
  mapfile -t missing < <(missing_packages)
  # Some builds of node bring npm along; Debian's comes apart.
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: all packages present"
    return 0
  fi
  echo "install-deps: installing ${missing[*]}"
  if [[ " ${missing[*]} " == *":arm64 "* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    as_root dpkg --add-architecture arm64
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The browser tests' npm packages (playwright-core, no browser download),
# exactly as tests/web/package-lock.json locks them; nothing when in place.
install_npm_packages() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/web" && pwd)"
  if node -e 'const [a, b] = process.argv.slice(1).map((f) => require(f));
      process.exit(a.packages["node_modules/playwright-core"].version === b.version ? 0 : 1)' \
      "$dir/package-lock.json" "$dir/node_modules/playwright-core/package.json" 2>/dev/null; then
    return 0
  fi
  echo "install-deps: npm ci in $dir"
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
}

main "$@"
install_npm_packages
