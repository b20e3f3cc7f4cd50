#!/usr/bin/env bash
# Runs Windows programs under wine in a prefix of their own (the Windows
# build's tests, through CMAKE_CROSSCOMPILING_EMULATOR):
#   wine-run.sh PROGRAM [ARG...]  runs PROGRAM, its exit code passed on
#   wine-run.sh --start PREFIX    makes the prefix and starts its server
#   wine-run.sh --stop PREFIX     ends every wine process of the prefix
# A program runs in $DEMOS_WINEPREFIX, or else in wine/ of the build tree it
# was built in (the folder above it holding CMakeCache.txt); a program run
# without --start first starts the prefix itself.
#
# Why a session: a fresh prefix takes seconds to set up, and wine's system
# processes (services, explorer, ...) keep the stdout of the run that
# started them open, so a caller reading a test's output through a pipe
# (ctest discovering tests) would wait for them forever. The server is
# started persistent and warmed up once with its output in a log, so later
# runs start fast and find the system processes already there.
set -euo pipefail

export WINEDEBUG="${WINEDEBUG:--all}"
# No menu entries or file associations written into the user's desktop;
# no prompts to install Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

start_session() {
  local prefix="$1"
  mkdir -p "$prefix"
  (
    flock 9
    # The lock is not handed on: the server and the system processes
    # outlive this run and would hold it. A server already running for the
    # prefix makes a second one exit with status 2: that prefix is warm.
    local status=0
    boot "$prefix" || status=$?
    [[ "$status" -eq 2 ]] && exit 0
    if [[ "$status" -ne 0 ]]; then
      # A fresh prefix's first start has failed now and then on a busy
      # machine: once more from scratch, the failed start's log kept.
      echo "wine-run: starting $prefix again from scratch; the failed start's log is $prefix.failed.log" >&2
      stop_session "$prefix"
      mv "$prefix.log" "$prefix.failed.log"
      rm -rf "$prefix"
      mkdir -p "$prefix"
      boot "$prefix" || exit 1
    fi
  ) 9>"$prefix.lock"
}

# boot PREFIX: the prefix's server started, the prefix set up and its
# system processes started, their output in the prefix's log; status 2 when
# a server was already running for it (the prefix is warm). A failing step
# names itself and shows the log's end.
boot() {
  local prefix="$1" status=0 step
  WINEPREFIX="$prefix" wineserver -p </dev/null >"$prefix.log" 2>&1 9>&- || status=$?
  [[ "$status" -eq 2 ]] && return 2
  [[ "$status" -eq 0 ]] || { echo "wine-run: wineserver failed ($status)" >&2; return 1; }
  for step in "wineboot -i" "wine cmd /c exit"; do
    # Errors and warnings in the log, to say why a start failed.
    # shellcheck disable=SC2086 # the step's words
    WINEDEBUG=fixme-all WINEPREFIX="$prefix" $step >>"$prefix.log" 2>&1 </dev/null 9>&- || status=$?
    if [[ "$status" -ne 0 ]]; then
      echo "wine-run: '$step' failed (status $status) in $prefix; the end of $prefix.log:" >&2
      tail -n 15 "$prefix.log" | sed 's/^/  | /' >&2
      return 1
    fi
  done
}

# stop_session PREFIX: every wine process of the prefix ended. -k ends the
# prefix's server, and with it every process of the prefix; it fails once no
# server is left (bounded: a run still starting in the prefix may bring one
# back); -w waits until the last one has gone.
stop_session() {
  [[ -d "$1" ]] || return 0
  for _ in $(seq 50); do
    WINEPREFIX="$1" wineserver -k 2>/dev/null || break
    sleep 0.1
  done
  WINEPREFIX="$1" timeout -k 1 10 wineserver -w 2>/dev/null || true
}

# Wine takes only a prefix's absolute path.
absolute() { realpath -m "$1"; }

case "$1" in
  --start)
    start_session "$(absolute "${2:?usage: wine-run.sh --start PREFIX}")"
    ;;
  --stop)
    stop_session "$(absolute "${2:?usage: wine-run.sh --stop PREFIX}")"
    ;;
  *)
    prefix="${DEMOS_WINEPREFIX:+$(absolute "$DEMOS_WINEPREFIX")}"
    if [[ -z "$prefix" ]]; then
      build="$(dirname "$(realpath "$1")")"
      while [[ "$build" != / && ! -f "$build/CMakeCache.txt" ]]; do build="$(dirname "$build")"; done
      [[ "$build" != / ]] || { echo "wine-run: $1 is in no build tree; set DEMOS_WINEPREFIX" >&2; exit 2; }
      prefix="$build/wine"
    fi
    start_session "$prefix"
    WINEPREFIX="$prefix" exec wine "$@"
    ;;
esac
