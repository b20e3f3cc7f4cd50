#!/usr/bin/env bash
# The Windows installer under wine, as a user would meet it: installed
# silently (/S) into a fresh prefix, its Start-menu entries there, the
# Windows readme (CR LF line ends) installed and in the ZIP as the build
# wrote it, the installed swirl run (its window shows, Escape ends it with
# status 0), the screen savers in System32 where the Screen Saver settings
# list them, then uninstalled silently (the uninstaller in the
# installation folder, as Windows' Apps settings run it) while swirl runs
# again, which the uninstaller ends first, with nothing of it left: the prefix's files and registry are compared before the install
# and after the uninstall, and whatever is new fails the test (the
# uninstaller's copy of itself in Temp, an empty vendor key, a file marked
# for deletion at the next restart).
# Usage: windows_package_e2e.sh BUILD_DIR (where `scripts/package.sh
# windows` builds the installer), or --installer PATH/TO/installer.exe
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"

INSTALLER=""
WINE_RUN="$E2E_DIR/../../scripts/wine-run.sh"
INSTALL_DIR='C:\Program Files\Graphics demos'  # the installer's own choice
UNINSTALL_KEY='Graphics demos'

package_cleanup() {
  e2e_cleanup
  [[ -n "${DEMOS_WINEPREFIX:-}" ]] && bash "$WINE_RUN" --stop "$DEMOS_WINEPREFIX"
}

# in_prefix WINDOWS_PATH: the same path in the prefix's file system.
in_prefix() {
  local path="${1//\\//}"
  echo "$DEMOS_WINEPREFIX/drive_c${path#C:}"
}

# drive_files: every file and folder of the prefix's drive C:, sorted.
drive_files() {
  (cd "$DEMOS_WINEPREFIX/drive_c" && find . -printf '%y %p\n' | LC_ALL=C sort)
}

# snapshot NAME: the prefix's registry files and drive_files in
# $E2E_WORK/NAME. The server writes the registry out when it ends: it is
# stopped for that and started again.
snapshot() {
  bash "$WINE_RUN" --stop "$DEMOS_WINEPREFIX"
  mkdir -p "$E2E_WORK/$1"
  cp "$DEMOS_WINEPREFIX"/*.reg "$E2E_WORK/$1/"
  drive_files >"$E2E_WORK/$1/files"
  timeout -k 2 60 bash "$WINE_RUN" --start "$DEMOS_WINEPREFIX" || fail "wine did not start again after the snapshot '$1'"
}

# files_added: what drive C: holds now and did not before the install.
files_added() {
  LC_ALL=C comm -13 "$E2E_WORK/before/files" <(drive_files)
}

# registry_added: keys and values the registry holds now (the server
# stopped) and did not before the install. Data that changed is not
# looked at: wine rewrites some itself (display drivers' dates).
registry_added() {
  local file
  for file in system.reg user.reg userdef.reg; do
    python3 "$E2E_TOOL" registry-added "$E2E_WORK/before/$file" "$DEMOS_WINEPREFIX/$file" | sed "s/^/$file: /"
  done
}

# check_readme INSTALLED_DIR: the readme the build wrote (CR LF line
# ends, the Windows one) is the one installed and the one in the ZIP.
check_readme() {
  local written zip packed
  written="$(dirname "$INSTALLER")/windows/README.txt"
  zip="$(ls "$(dirname "$INSTALLER")"/graphics-demos-*-win64.zip)"
  packed="$E2E_WORK/zip-README.txt"
  python3 -c 'import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = [n for n in archive.namelist() if n.split("/")[-1] == "README.txt"]
sys.stdout.buffer.write(archive.read(names[0]) if len(names) == 1 else b"")' "$zip" >"$packed"
  bash "$E2E_DIR/../windows/check_windows_readme.sh" "$written" "$1/README.txt" "$packed" >"$E2E_WORK/readme.log" 2>&1 \
    || fail "the readme: $(cat "$E2E_WORK/readme.log")"
  note "README.txt: the Windows readme with CR LF line ends, installed and in $(basename "$zip")"
}

start_menu_entries() {
  find "$DEMOS_WINEPREFIX/drive_c" -path '*Start Menu*' -iname '*.lnk' \( -iname 'swirl*' -o -iname 'worms*' \) 2>/dev/null
}

main() {
  local dir status entries window deadline left
  e2e_init windows_package
  trap package_cleanup EXIT
  if [[ "${1:?usage: windows_package_e2e.sh BUILD_DIR | --installer FILE}" == --installer ]]; then
    INSTALLER="${2:?no installer given}"
  else
    INSTALLER="$(timeout -k 10 1200 bash "$E2E_DIR/../../scripts/package.sh" windows "$1" 2>"$E2E_WORK/package.log" | tail -n 1)" \
      || fail "scripts/package.sh windows failed: $(tail -n 5 "$E2E_WORK/package.log")"
  fi
  [[ -f "$INSTALLER" ]] || fail "no installer at '$INSTALLER'"
  note "installer: $INSTALLER"
  start_xvfb 1024x768x24
  start_window_manager
  export DEMOS_WINEPREFIX="$E2E_WORK/wine"
  timeout -k 2 60 bash "$WINE_RUN" --start "$DEMOS_WINEPREFIX" || fail "wine did not start"
  snapshot before

  timeout -k 2 120 bash "$WINE_RUN" "$INSTALLER" /S \
    >"$E2E_WORK/install.log" 2>&1 || fail "the silent install failed: $(tail -n 5 "$E2E_WORK/install.log")"
  dir="$(in_prefix "$INSTALL_DIR")"
  for file in bin/swirl.exe bin/worms.exe bin/Swirl.scr bin/Worms.scr Uninstall.exe LICENSE.txt README.txt; do
    [[ -f "$dir/$file" ]] || fail "the install has no $file in $dir"
  done
  for file in Swirl.scr Worms.scr; do
    cmp -s "$dir/bin/$file" "$(in_prefix 'C:\windows\system32')/$file" \
      || fail "the install has no $file in C:\windows\system32, where the Screen Saver settings look"
  done
  note "the screen savers in C:\windows\system32 and in the installation"
  entries="$(start_menu_entries)"
  grep -qi 'swirl.lnk' <<<"$entries" && grep -qi 'worms.lnk' <<<"$entries" \
    || fail "no Start-menu entries for swirl and worms, found: $entries"
  note "installed in $INSTALL_DIR, Start-menu entries: $(tr '\n' ' ' <<<"$entries")"
  check_readme "$dir"

  start_program swirl 60 bash "$WINE_RUN" "$dir/bin/swirl.exe"
  window="$(find_window_named Demo)"
  check_swirl_client_area "$window" "installed"
  focus_window "$window"
  timeout -k 1 5 xdotool key Escape || fail "xdotool could not press Escape"
  status="$(wait_for_end swirl "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] || fail "the installed swirl should exit with status 0 after Escape, got: $status"
  note "installed swirl ran; Escape: exit 0"

  # Uninstalled while swirl runs: the uninstaller ends it (as the session's
  # end does) before it deletes the programs. The uninstaller copies itself
  # to Temp, runs the copy and returns at once; the copy is deleted once it
  # has ended. Nothing new on drive C: is the sign that all that has
  # finished.
  start_program swirl-running 120 bash "$WINE_RUN" "$dir/bin/swirl.exe"
  find_window_named Demo >/dev/null
  timeout -k 2 60 bash "$WINE_RUN" "$dir/Uninstall.exe" /S >"$E2E_WORK/uninstall.log" 2>&1 \
    || fail "the silent uninstall failed: $(tail -n 5 "$E2E_WORK/uninstall.log")"
  status="$(wait_for_end swirl-running 60000)"
  [[ "$status" == "exit 143" ]] || fail "the uninstall should end the running swirl as the session's end does (143), got: $status"
  note "uninstalled while swirl ran: swirl ended ($status)"
  deadline=$(( $(now_ms) + 60000 ))
  while [[ -n "$(files_added)" ]]; do
    (( $(now_ms) < deadline )) || fail "60 s after the uninstall, left on drive C: $(files_added | head -n 10 | tr '\n' ' ')"
    sleep 0.2
  done
  bash "$WINE_RUN" --stop "$DEMOS_WINEPREFIX"
  if grep -q "Uninstall\\\\\\\\$UNINSTALL_KEY" "$DEMOS_WINEPREFIX"/*.reg; then
    fail "the uninstall entry '$UNINSTALL_KEY' is still in the registry"
  fi
  left="$(registry_added)"
  [[ -z "$left" ]] || fail "left in the registry after the uninstall: $(head -n 10 <<<"$left" | tr '\n' ' ')"
  note "uninstalled: nothing new left on drive C: or in the registry"
  note "PASS"
}

main "$@"
