# shellcheck shell=bash
# A throwaway user that is not root, for the end-to-end tests of programs
# that refuse to run as root (sway, cage, XScreenSaver), beside harness.sh
# (source that first): created for the run (when the test runs as root) and
# removed with everything it ran. What the user runs and writes lives in a
# folder of its own outside the checkout (TEST_USER_FOLDER), which may be in
# a folder no other user can enter (a root user's home).

TEST_USER=""          # the user ("" when not root: ourselves)
TEST_USER_CREATED=0
TEST_USER_FOLDER=""   # the user's folder: runtime folders, copies of the programs and tools
RUN_AS=()             # the command prefix that runs as TEST_USER

# test_user_start: a system user of our own for this run (root only), removed
# on exit with everything it ran, and its folder (TEST_USER_FOLDER).
test_user_start() {
  TEST_USER_FOLDER="$(mktemp -d "${TMPDIR:-/tmp}/demos-user.XXXXXX")"
  chmod 0755 "$TEST_USER_FOLDER"
  # The sanitizers' suppressions, where the user can read them.
  if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]]; then
    cp "${BASH_REMATCH[1]}" "$TEST_USER_FOLDER/lsan.supp"
    chmod 0644 "$TEST_USER_FOLDER/lsan.supp"
    LSAN_OPTIONS="${LSAN_OPTIONS/${BASH_REMATCH[1]}/$TEST_USER_FOLDER/lsan.supp}"
  fi
  trap test_user_cleanup EXIT
  if [[ "$(id -u)" -ne 0 ]]; then
    note "not root: the test runs its programs as $(id -un)"
    return 0
  fi
  require_tools useradd
  TEST_USER="demos-e2e-$$"
  if ! id "$TEST_USER" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$TEST_USER" \
      || fail "could not create the user $TEST_USER"
    TEST_USER_CREATED=1
  fi
  RUN_AS=(setpriv "--reuid=$(id -u "$TEST_USER")" "--regid=$(id -g "$TEST_USER")" --clear-groups --)
  note "the test runs its programs as $TEST_USER"
}

# test_user_share FILE: a copy of FILE (a program, a tool) in the user's folder,
# which the user can run; prints its path.
test_user_share() {
  local copy
  copy="$TEST_USER_FOLDER/$(basename "$1")"
  install -m 0755 "$1" "$copy" || fail "could not copy $1 to $TEST_USER_FOLDER"
  echo "$copy"
}

test_user_cleanup() {
  e2e_cleanup
  if [[ "$TEST_USER_CREATED" -eq 1 ]]; then
    # Anything of the user's still there (a grandchild that left its group).
    pkill -KILL -u "$TEST_USER" 2>/dev/null || true
    WAIT_INTERVAL=0.1 wait_until 5000 no_process_of_user || true
    userdel "$TEST_USER" 2>/dev/null || true
  fi
  [[ -n "$TEST_USER_FOLDER" ]] && rm -rf "$TEST_USER_FOLDER"
}

no_process_of_user() { ! pgrep -u "$TEST_USER" >/dev/null 2>&1; }
