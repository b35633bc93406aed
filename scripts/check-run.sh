#!/usr/bin/env bash
# Runs the README's run command as a new user does: a fresh build directory
# holding only what that command builds, unattended, with a data directory of
# its own. Passes when the main screen is up, no modal box was shown and
# SIGTERM ends the application with status 0.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
build="$root/build-run"
pid=""

finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "check-run: $*" >&2
  echo "--- standard error" >&2; tail -n 40 "$work/err" >&2
  [ -f "$log" ] && { echo "--- log" >&2; tail -n 40 "$log" >&2; }
  exit 1
}

rm -rf "$build"
mkdir -p "$work/data" "$work/tmp"
log="$work/data/Vandrel Vol.1/Vandrel Vol.1.log"

ARVOLIN_RUN_BUILD_DIR="$build" ARVOLIN_NONINTERACTIVE=1 XDG_DATA_HOME="$work/data" \
  XDG_RUNTIME_DIR="$work" TMPDIR="$work/tmp" \
  "$root/scripts/run.sh" --log-level=debug >"$work/out" 2>"$work/err" &
pid=$!

# Building takes most of the wait; the application's last start-up line is
# "event loop", written once the main screen is set and shown.
up=0
for _ in $(seq 1800); do
  if [ -f "$log" ] && grep -q "event loop" "$log"; then up=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
[ "$up" = 1 ] || { wait "$pid"; fail "the application did not come up (exit status $?)"; }
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the application ended by itself after start-up"
grep -q "modal box" "$work/err" && fail "a modal box was shown"
grep -E "qrc:/qml/.*(Error|TypeError|ReferenceError|Binding loop)" "$log" && fail "the main screen logged QML errors"

kill -TERM "$pid"
status=""
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; status=$?; break; }
  sleep 0.1
done
[ -n "$status" ] || fail "the application did not end within 30 s of SIGTERM"
pid=""
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
grep -q "modal box" "$work/err" && fail "a modal box was shown"
echo "check-run: the run command starts the application on a fresh build and it exits 0 on SIGTERM"
