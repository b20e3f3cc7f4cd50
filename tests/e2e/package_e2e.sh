#!/usr/bin/env bash
# The Debian package, built from this tree and installed as a user would:
# apt-get install of the .deb pulls in its dependencies; the installed swirl
# runs on a private X server and ends on Escape with status 0; the desktop
# entries validate; manual pages, icons and the copyright file are where
# they belong; apt-get remove takes every file away again.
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
  check_swirl_runs

  apt_get remove -y "$PACKAGE" || fail "apt-get remove $PACKAGE failed: $(tail -n 5 "$E2E_WORK/apt.log")"
  ! installed || fail "$PACKAGE is still installed after apt-get remove"
  local path left=()
  while read -r path; do
    [[ -f "$path" || -L "$path" ]] && left+=("$path")
  done <"$files_list"
  [[ ${#left[@]} -eq 0 ]] || fail "files left after apt-get remove: ${left[*]}"
  note "removed: none of its $(wc -l <"$files_list") paths' files are left"
  note "PASS ($(( SECONDS - started )) s)"
}

main "$@"
