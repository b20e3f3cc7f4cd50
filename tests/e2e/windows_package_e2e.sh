#!/usr/bin/env bash
# The Windows installer under wine, as a user would meet it: installed
# silently (/S) into a fresh prefix, its Start-menu entries there, the
# installed swirl run (its window shows, Escape ends it with status 0), then
# uninstalled silently with nothing of it left: no files, no Start-menu
# entries, no uninstall entry in the registry.
# Usage: windows_package_e2e.sh BUILD_DIR (where `scripts/package.sh
# windows` builds the installer), or --installer PATH/TO/installer.exe
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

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

start_menu_entries() {
  find "$DEMOS_WINEPREFIX/drive_c" -path '*Start Menu*' -iname '*.lnk' \( -iname 'swirl*' -o -iname 'worms*' \) 2>/dev/null
}

main() {
  local dir status entries window deadline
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

  timeout -k 2 120 bash "$WINE_RUN" "$INSTALLER" /S \
    >"$E2E_WORK/install.log" 2>&1 || fail "the silent install failed: $(tail -n 5 "$E2E_WORK/install.log")"
  dir="$(in_prefix "$INSTALL_DIR")"
  for file in bin/swirl.exe bin/worms.exe Uninstall.exe LICENSE.txt; do
    [[ -f "$dir/$file" ]] || fail "the install has no $file in $dir"
  done
  entries="$(start_menu_entries)"
  grep -qi 'swirl.lnk' <<<"$entries" && grep -qi 'worms.lnk' <<<"$entries" \
    || fail "no Start-menu entries for swirl and worms, found: $entries"
  note "installed in $INSTALL_DIR, Start-menu entries: $(tr '\n' ' ' <<<"$entries")"

  start_program swirl 60 bash "$WINE_RUN" "$dir/bin/swirl.exe"
  window="$(find_window_named Demo)"
  check_swirl_client_area "$window" "installed"
  focus_window "$window"
  timeout -k 1 5 xdotool key Escape || fail "xdotool could not press Escape"
  status="$(wait_for_end swirl "$END_LIMIT_MS")"
  [[ "$status" == "exit 0" ]] || fail "the installed swirl should exit with status 0 after Escape, got: $status"
  note "installed swirl ran; Escape: exit 0"

  # The uninstaller copies itself away and returns at once: the files going
  # is the sign that it has finished.
  timeout -k 2 60 bash "$WINE_RUN" "$dir/Uninstall.exe" /S >"$E2E_WORK/uninstall.log" 2>&1 \
    || fail "the silent uninstall failed: $(tail -n 5 "$E2E_WORK/uninstall.log")"
  deadline=$(( $(now_ms) + 30000 ))
  while [[ -e "$dir" || -n "$(start_menu_entries)" ]]; do
    (( $(now_ms) < deadline )) \
      || fail "30 s after the uninstall, left: $(find "$dir" 2>/dev/null | head -n 5) $(start_menu_entries)"
    sleep 0.2
  done
  # The registry is written out when the prefix's server ends.
  bash "$WINE_RUN" --stop "$DEMOS_WINEPREFIX"
  if grep -q "Uninstall\\\\\\\\$UNINSTALL_KEY" "$DEMOS_WINEPREFIX"/*.reg; then
    fail "the uninstall entry '$UNINSTALL_KEY' is still in the registry"
  fi
  note "uninstalled: no files, Start-menu entries or uninstall entry left"
  note "PASS"
}

main "$@"
