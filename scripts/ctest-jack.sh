#!/usr/bin/env bash
# Runs ctest with the tests that start JACK servers of their own scheduled
# against the server slots free when the run starts: JACK runs only eight
# servers on a machine at once, and a test that finds none free waits and then
# fails. Such a test asks for its servers as the CTest resource "jack"
# (cmake/Arvolin.cmake); run it inside scripts/headless.sh, whose own server
# is then already counted.
#   scripts/ctest-jack.sh [ctest options...]
set -uo pipefail
scripts="$(cd "$(dirname "$0")" && pwd)"

free="$("$scripts/jackserver.py" free)" || exit 1
if [ "$free" -lt 1 ]; then
  # as long as a test itself waits for a slot
  echo "ctest-jack: no JACK server slot is free; waiting up to two minutes for one" >&2
  for _ in $(seq 60); do
    sleep 2
    free="$("$scripts/jackserver.py" free)" || exit 1
    [ "$free" -ge 1 ] && break
  done
fi
if [ "$free" -lt 1 ]; then
  echo "ctest-jack: no JACK server slot is free (JACK runs at most eight on a machine):" \
       "the tests that start a server are not run" >&2
else
  echo "ctest-jack: JACK server slots free: $free (the tests that start a server run at most that many at once)"
fi

slots="$(mktemp --suffix=.json)"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"jack": [{"id": "servers", "slots": %d}]}]}\n' \
  "$free" >"$slots"

. "$scripts/forwardsignals.sh"
run_forwarding ctest --resource-spec-file "$slots" "$@"
rm -f "$slots"
exit "$status"
