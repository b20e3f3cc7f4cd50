#!/usr/bin/env bash
# Installs the Debian packages a task needs, by profile:
#
#   scripts/install-deps.sh [PROFILE...]      (default: test, everything)
#   scripts/install-deps.sh --list PROFILE... (prints the packages, installs nothing)
#
#   run       build and run the demos on a display
#   headless  run them with no display: a private X server, screenshots
#   record    film a run (scripts/run.sh --record)
#   web       build the web pages (Emscripten)
#   browser   open them in headless Chromium (scripts/run.sh web with no
#             display, the browser tests): Chromium, npm, playwright-core
#   package   build the Debian package
#   desktop-tests  the native build's tests and benchmarks
#   arm64     the arm64 cross build and qemu to run its tests
#   windows   the Windows cross build and wine to run its tests
#   cross     arm64 and windows
#   test      all of the above
#
# Installs only what is missing and never touches apt when nothing is.
# Only a profile with arm64 packages (arm64, cross, test) adds the arm64
# architecture to dpkg.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The compiler and CMake, for every build.
BUILD_TOOLS=(cmake make g++)

# What the Linux programs are built from.
LINUX_LIBRARIES=(
  libsimde-dev          # the compositor's vectors on SSE2, NEON or plain C++
  # X11: Xlib with XKB, MIT-SHM (frames through shared memory) and RandR
  # (display modes)
  libx11-dev
  libxext-dev
  libxrandr-dev
  # Wayland: the client library and wayland-scanner, the protocols it
  # generates code from, keymaps, and libdecor with the plugin that draws
  # title bars for clients of compositors that leave that to them (weston,
  # GNOME, cage)
  libwayland-dev
  libwayland-bin
  wayland-protocols
  libxkbcommon-dev
  libdecor-0-dev
  libdecor-0-plugin-1-cairo
  pkg-config
)

PROFILE_run=(
  "${BUILD_TOOLS[@]}"
  "${LINUX_LIBRARIES[@]}"
)
PROFILE_headless=(
  xvfb
  x11-utils             # xdpyinfo, xwininfo
  xdotool               # finding the window, sending Escape
  imagemagick           # the screenshot (import)
)
PROFILE_record=(
  ffmpeg
)
PROFILE_web=(
  "${BUILD_TOOLS[@]}"
  libsimde-dev
  emscripten
  nodejs
)
# npm (added where missing: some builds of node bring it along, Debian's
# comes apart) installs playwright-core: see install_npm_packages.
PROFILE_browser=(
  chromium
  nodejs
)
PROFILE_package=(
  "${BUILD_TOOLS[@]}"
  "${LINUX_LIBRARIES[@]}"
  libpng-dev            # the icons, written as PNG
  dpkg-dev              # dpkg-shlibdeps, for cpack's DEB generator
)
PROFILE_desktop_tests=(
  # OpenGL on the CPU (Mesa's llvmpipe) on SDL's offscreen driver: the
  # OpenGL reference the compositor is tested and measured against, and the
  # plain SDL clients of the tests and benchmarks
  libsdl2-dev
  libgl-dev
  libglx-mesa0
  libgl1-mesa-dri
  libegl1
  libegl-mesa0
  libgtest-dev
  libbenchmark-dev
  valgrind
  desktop-file-utils    # desktop-file-validate, in the package test
  xserver-xorg-core     # Xorg, for the dummy driver below
  xserver-xorg-video-dummy  # an X server with switchable display modes
  x11-xserver-utils     # xrandr
  x11-apps              # xwd
  libxdamage1           # counting a window's frames (X DAMAGE reports)
  python3               # pixel checks in the end-to-end tests
  python3-xlib          # X clients in the end-to-end tests' Python tools
  wmctrl                # close requests through the window manager
  openbox               # a window manager that turns them into WM_DELETE_WINDOW
  procps                # pgrep, ps
  weston                # a Wayland compositor to run the programs on
  sway                  # a tiling compositor (wlroots), run headless
  cage                  # a kiosk compositor (wlroots), run headless
  xwayland              # which cage will not start without
  wtype                 # a virtual keyboard for Wayland clients
  grim                  # screenshots of wlroots compositors
  passwd                # useradd: sway and cage refuse to run as root
  tigervnc-standalone-server  # Xtigervnc: a VNC server's display modes
  xscreensaver          # the daemon that runs the display modes
  xscreensaver-data     # with display modes of its own (a swirl) to install beside
)
# arm64 libraries beside the host's (multiarch; their amd64 twins are kept
# at the same version), and qemu to run the tests.
PROFILE_arm64=(
  "${BUILD_TOOLS[@]}"
  libsimde-dev          # headers only, the same for every target
  g++-aarch64-linux-gnu
  qemu-user
  libx11-dev:arm64      # the X11 backend's libraries
  libxext-dev:arm64
  libxrandr-dev:arm64
  libwayland-dev:arm64  # the Wayland backend's libraries (wayland-scanner
  libxkbcommon-dev:arm64  # and the protocols are the host's)
  libdecor-0-dev:arm64
  libgtest-dev:arm64
)
# MinGW-w64's cross compiler (the -posix thread model, which GoogleTest
# needs), GoogleTest's sources to build it for Windows, wine (64-bit, and
# the small launcher package) to run its tests, NSIS for the installer.
# CMake, make and SIMD Everywhere as for every build (cmake/simde-alone.cmake
# takes Debian's /usr/include/simde); the native g++ builds what runs here
# (the installer's icon tool, the native frames the tests compare with).
PROFILE_windows=(
  "${BUILD_TOOLS[@]}"
  libsimde-dev
  imagemagick           # convert: the icons packed as .ico (scripts/package.sh windows)
  g++-mingw-w64-x86-64-posix
  googletest
  wine64
  wine
  nsis
)

# What each profile is made of: its own list and other profiles.
profile_parts() {
  case "$1" in
    run | headless | record | web | browser | package | arm64 | windows) echo "$1" ;;
    desktop-tests) echo desktop_tests ;;
    cross) echo arm64 windows ;;
    test) echo run headless record web browser package desktop_tests arm64 windows ;;
    *) return 1 ;;
  esac
}

# packages_of PROFILE...: the packages, each once.
packages_of() {
  local profile part
  for profile in "$@"; do
    for part in $(profile_parts "$profile"); do
      local -n list="PROFILE_$part"
      printf '%s\n' "${list[@]}"
      unset -n list
    done
  done | awk '!seen[$0]++'
}

missing_packages() {
  local package status
  for package in "$@"; do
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

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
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
# exactly as tests/browser/package-lock.json locks them; nothing when in place.
install_npm_packages() {
  local dir="$REPO_ROOT/tests/browser"
  if node -e 'const [a, b] = process.argv.slice(1).map((f) => require(f));
      process.exit(a.packages["node_modules/playwright-core"].version === b.version ? 0 : 1)' \
      "$dir/package-lock.json" "$dir/node_modules/playwright-core/package.json" 2>/dev/null; then
    return 0
  fi
  echo "install-deps: npm ci in $dir"
  (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
}

usage() {
  echo "usage: scripts/install-deps.sh [--list] [run|headless|record|web|browser|package|desktop-tests|arm64|windows|cross|test]..." >&2
  exit 2
}

main() {
  local list=0 profile packages
  if [[ "${1:-}" == --list ]]; then list=1; shift; fi
  [[ $# -gt 0 ]] || set -- test
  for profile in "$@"; do
    profile_parts "$profile" >/dev/null || usage
  done
  mapfile -t packages < <(packages_of "$@")
  local browser=0
  [[ " $(for profile in "$@"; do profile_parts "$profile"; done | tr '\n' ' ') " == *" browser "* ]] && browser=1
  if [[ "$browser" -eq 1 ]] && ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
  if [[ "$list" -eq 1 ]]; then
    printf '%s\n' "${packages[@]}"
    return 0
  fi
  install_packages "${packages[@]}"
  if [[ "$browser" -eq 1 ]]; then install_npm_packages; fi
}

main "$@"
