#!/usr/bin/env bash
# The Debian package, built from this tree and installed as a user would:
# apt-get install of the .deb pulls in its dependencies; the installed swirl
# runs on a private X server and ends on Escape with status 0; the desktop
# entries validate; manual pages, icons and the copyright file are where
# they belong; the XScreenSaver display modes and their settings are where
# Debian's xscreensaver looks, beside xscreensaver-data's own (its swirl
# untouched), and the installed swirl display mode draws on the root
# window; apt-get remove takes every file away again, and leaves
# xscreensaver-data's as they were.
# Usage: package_e2e.sh BUILD_DIR (where scripts/package.sh builds it)
#
# Installs system-wide, so it needs root (skipped otherwise, status 77), and
# replaces and then removes any graphics-demos installed before.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

BUILD_DIR="${1:?usage: package_e2e.sh BUILD_DIR}"
REPO_ROOT="$(cd "$E2E_DIR/../.." && pwd)"
PACKAGE=graphics-demos
ICON_SIZES=(16 32 48 64 128 256)

# apt_get ARGS...: bounded, non-interactive, waiting a while for a lock held
# by another apt.
apt_get() {
  timeout -k 10 600 env DEBIAN_FRONTEND=noninteractive \
    apt-get -q -o DPkg::Lock::Timeout=120 "$@" >>"$E2E_WORK/apt.log" 2>&1
}

installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$PACKAGE" 2>/dev/null)" == "ii "* ]]
}

check_installed_files() {
  local program size file
  for program in swirl worms; do
    [[ -x "/usr/bin/$program" ]] || fail "/usr/bin/$program is missing or not executable"

    file="/usr/share/applications/$program.desktop"
    [[ -f "$file" ]] || fail "$file is missing"
    timeout -k 1 10 desktop-file-validate "$file" >"$E2E_WORK/$program.desktop.log" 2>&1 \
      || fail "desktop-file-validate rejects $file: $(cat "$E2E_WORK/$program.desktop.log")"
    [[ ! -s "$E2E_WORK/$program.desktop.log" ]] \
      || fail "desktop-file-validate warns about $file: $(cat "$E2E_WORK/$program.desktop.log")"
    grep -qx "Exec=$program" "$file" || fail "$file does not start $program"
    grep -qx "Icon=$program" "$file" || fail "$file does not name the $program icon"

    file="/usr/share/man/man6/$program.6.gz"
    [[ -f "$file" ]] || fail "$file is missing"
    timeout -k 1 10 gzip -dc "$file" | grep -q "^\.TH ${program^^} 6 " \
      || fail "$file is not $program's section 6 manual page"
    timeout -k 1 10 gzip -dc "$file" | grep -q '^\.SH EXIT STATUS' \
      || fail "$file says nothing about exit status"

    for size in "${ICON_SIZES[@]}"; do
      file="/usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
      [[ -f "$file" ]] || fail "$file is missing"
      [[ "$(timeout -k 1 10 identify -format '%m %wx%h' "$file")" == "PNG ${size}x${size}" ]] \
        || fail "$file is not a ${size}x${size} PNG"
    done
  done
  file="/usr/share/doc/$PACKAGE/copyright"
  grep -q '^Copyright: 2026 The graphics demos developers' "$file" && grep -q '^License: MIT' "$file" \
    || fail "$file is missing or does not give the copyright and licence"
  note "installed: programs, desktop entries (valid), manual pages, icons at ${ICON_SIZES[*]}, copyright"
  check_display_modes_installed
}

# The display modes: each program where xscreensaver runs them, its
# settings file (well-formed, its name the program's) where xscreensaver
# reads them.
check_display_modes_installed() {
  local program file
  for program in graphics-demos-swirl graphics-demos-worms; do
    file="/usr/libexec/xscreensaver/$program"
    [[ -f "$file" && -x "$file" ]] || fail "$file is missing or not executable"
    file="/usr/share/xscreensaver/config/$program.xml"
    [[ -f "$file" ]] || fail "$file is missing"
    python3 -c 'import sys, xml.etree.ElementTree as t
root = t.parse(sys.argv[1]).getroot()
sys.exit(0 if root.tag == "screensaver" and root.get("name") == sys.argv[2] and root.get("_label") else 1)' \
      "$file" "$program" || fail "$file is not the settings of the display mode $program"
  done
  note "display modes: /usr/libexec/xscreensaver/graphics-demos-{swirl,worms}, their settings in /usr/share/xscreensaver/config"
}

# check_beside_xscreensaver_data WHEN: xscreensaver-data's files, its own
# swirl among them, are as it installed them.
check_beside_xscreensaver_data() {
  [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' xscreensaver-data 2>/dev/null)" == "ii "* ]] || return 0
  [[ "$(dpkg-query -S /usr/libexec/xscreensaver/swirl 2>/dev/null)" == "xscreensaver-data: "* ]] \
    || fail "$1: /usr/libexec/xscreensaver/swirl is no longer xscreensaver-data's"
  timeout -k 1 60 dpkg --verify xscreensaver-data >"$E2E_WORK/verify.log" 2>&1 \
    || fail "$1: xscreensaver-data's files changed: $(head -n 5 "$E2E_WORK/verify.log")"
  note "$1: xscreensaver-data's files (its swirl among them) as it installed them"
}

# check_display_mode_runs: the installed swirl display mode on the root
# window of the package test's X server.
check_display_mode_runs() {
  local started status
  started=$(now_ms)
  start_program swirl-mode 60 /usr/libexec/xscreensaver/graphics-demos-swirl -root
  check_trails_drawn "$started" 1024x768+0+0
  kill -TERM "$(program_pid swirl-mode)"
  status="$(wait_for_end swirl-mode "$END_LIMIT_MS")"
  [[ "$status" == "exit 143" ]] || fail "the swirl display mode ended with '$status' on SIGTERM, expected 'exit 143'"
  note "/usr/libexec/xscreensaver/graphics-demos-swirl drew on the root window and ended on SIGTERM"
}

# check_swirl_runs: the installed program on a private X server, with a
# window manager to give it the keyboard; Escape ends it with status 0.
check_swirl_runs() {
  local window
  start_xvfb 1024x768x24
  start_window_manager
  start_program swirl 30 /usr/bin/swirl
  window="$(find_window swirl)"
  wait_until_managed "$window"
  check_animates 1000
  focus_window "$window"
  check_escape_press_ends swirl
  note "/usr/bin/swirl ran on $DISPLAY and ended on Escape with status 0"
  check_display_mode_runs
}

main() {
  [[ "$(id -u)" -eq 0 ]] || skip "installing a package needs root"
  e2e_init package
  local started=$SECONDS deb files_list began
  require_tools desktop-file-validate

  began=$SECONDS
  timeout -k 10 1200 bash "$REPO_ROOT/scripts/package.sh" "$BUILD_DIR" >"$E2E_WORK/deb-path" 2>"$E2E_WORK/build.log" \
    || fail "scripts/package.sh failed: $(tail -n 5 "$E2E_WORK/build.log")"
  deb="$(tail -n 1 "$E2E_WORK/deb-path")"
  [[ -f "$deb" ]] || fail "scripts/package.sh named no package ($deb)"
  note "built $(basename "$deb") ($(( $(stat -c %s "$deb") / 1024 )) KiB) in $(( SECONDS - began )) s"

  began=$SECONDS
  apt_get install -y --reinstall "$deb" || fail "apt-get install $deb failed: $(tail -n 5 "$E2E_WORK/apt.log")"
  installed || fail "$PACKAGE is not installed after apt-get install"
  note "apt-get install took $(( SECONDS - began )) s"
  files_list="$E2E_WORK/files"
  dpkg-query -L "$PACKAGE" >"$files_list"

  check_installed_files
  check_beside_xscreensaver_data "installed"
  check_swirl_runs

  apt_get remove -y "$PACKAGE" || fail "apt-get remove $PACKAGE failed: $(tail -n 5 "$E2E_WORK/apt.log")"
  ! installed || fail "$PACKAGE is still installed after apt-get remove"
  local path left=()
  while read -r path; do
    [[ -f "$path" || -L "$path" ]] && left+=("$path")
  done <"$files_list"
  [[ ${#left[@]} -eq 0 ]] || fail "files left after apt-get remove: ${left[*]}"
  note "removed: none of its $(wc -l <"$files_list") paths' files are left"
  check_beside_xscreensaver_data "removed"
  note "PASS ($(( SECONDS - started )) s)"
}

main "$@"
