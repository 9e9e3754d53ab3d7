#!/usr/bin/env bash
# Builds Velmora Relay with its tests and runs every test. Arguments go to ctest (e.g. -R platform).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
cd "$build"
export QT_QPA_PLATFORM=offscreen
export VELMORA_TEST_JOBS="${VELMORA_BUILD_JOBS:-$(nproc)}"
# Every test runs once and counts as it ends, with its output when it fails. Only the tests that
# drive a real agent CLI under short time limits of its own (a hook's one-second post), labelled
# real_cli, are run once more on a machine loaded by other work before they count as failed; their
# first failure stays in the output.
# shellcheck disable=SC2016
run_tests='status=0
ctest --output-on-failure --parallel "$VELMORA_TEST_JOBS" --label-exclude real_cli "$@" || status=$?
ctest --output-on-failure --parallel "$VELMORA_TEST_JOBS" --label-regex real_cli --repeat until-pass:2 "$@" || status=$?
exit $status'
# The keychain tests talk to a real Secret Service: give them a private session bus and a new,
# unlocked keyring in a folder of its own (never the user's keyrings).
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  keyring_home="$(mktemp -d)"
  runner=(env KEYRING_HOME="$keyring_home" dbus-run-session -- bash -c '
    printf velmora-test | XDG_DATA_HOME="$KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    # The keyring daemon (this session'"'"'s only one) would outlive its bus by seconds.
    trap "pkill -TERM -s 0 -x gnome-keyring-d || true" EXIT
    '"$run_tests" ctest "$@")
else
  keyring_home=""
  runner=(bash -c "$run_tests" ctest "$@")
fi

# The tests run in a session of their own: whatever they start and leave running (a child that
# outlived the test that started it) is still in that session afterwards, is listed and fails the
# run, and is ended.
session_file="$(mktemp)"
session=""
end_session() {
  if [ -n "$session" ]; then
    pkill -KILL -s "$session" 2>/dev/null || true
  fi
}
cleanup() {
  end_session
  rm -f "$session_file"
  [ -z "$keyring_home" ] || rm -rf "$keyring_home"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
status=0
# shellcheck disable=SC2016
setsid --wait bash -c 'echo $$ >"$0"; exec "$@"' "$session_file" "${runner[@]}" &
leader=$!
# The session's identifier is its leader's process id, written first thing by the leader.
for _ in $(seq 100); do
  session="$(cat "$session_file")"
  [ -z "$session" ] || break
  sleep 0.05
done
wait "$leader" || status=$?

left_in_session() {
  ps -e -o sid=,pid=,stat=,args= | awk -v session="$session" '$1 == session && $3 !~ /^Z/ { $1 = ""; $3 = ""; print }'
}
# A process killed as its test ended may take a moment to go.
left=""
for _ in $(seq 50); do
  left="$(left_in_session)"
  [ -n "$left" ] || break
  sleep 0.1
done
if [ -n "$left" ]; then
  echo "The tests left these processes running (they are ended now):" >&2
  echo "$left" >&2
  end_session
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
