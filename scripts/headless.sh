#!/usr/bin/env bash
# Runs a command with what it needs on a machine without display or sound
# card: Xvfb when DISPLAY is unset, a JACK dummy server when no sound card
# exists. Stops what it started and passes the command's exit status through.
#   ARVOLIN_FORCE_JACK=1  start the JACK dummy server even with a sound card
#   ARVOLIN_HEADLESS_NO_JACK=1  start no JACK server (the command brings its own)
set -u
scripts="$(cd "$(dirname "$0")" && pwd)"
# A JACK client never starts a server of its own: one started so would hold
# a server slot that nothing here stops.
export JACK_NO_START_SERVER=1

started_pids=()

# JACK servers of test processes that died without stopping them are left to
# init; they hold JACK's few server slots, so they go.
stop_orphaned_test_servers() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -P 1 -f 'jackd -n arvolin-test-' 2>/dev/null); do
    kill "$pid" 2>/dev/null
  done
}

stop_started() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  # jackd killed outright keeps its JACK server slot for good: wait for it.
  for pid in "${started_pids[@]}"; do
    for _ in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  started_pids=()
  stop_orphaned_test_servers
}
trap stop_started EXIT

have_sound_card() {
  [ -r /proc/asound/cards ] && ! grep -q "no soundcards" /proc/asound/cards && [ -s /proc/asound/cards ]
}

if [ -z "${DISPLAY:-}" ]; then
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "headless: Xvfb is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
  # Xvfb picks a free display itself and writes its number once it accepts
  # connections, so wrappers started at the same time never share one. It
  # keeps running between clients: a server that resets when its last client
  # leaves refuses the next program started right after.
  displayfile="$(mktemp)"
  Xvfb -displayfd 3 -noreset -screen 0 1600x1200x24 -nolisten tcp +extension GLX 3>"$displayfile" >/dev/null 2>&1 &
  started_pids+=($!)
  display=""
  for _ in $(seq 200); do
    # the number is complete once its line end is written
    if [ "$(wc -l < "$displayfile")" -ge 1 ]; then
      display="$(tr -dc '0-9' < "$displayfile")"
      break
    fi
    sleep 0.05
  done
  rm -f "$displayfile"
  if [ -z "$display" ]; then
    echo "headless: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$display"
fi

if [ "${ARVOLIN_HEADLESS_NO_JACK:-0}" != 1 ] && { [ "${ARVOLIN_FORCE_JACK:-0}" = 1 ] || ! have_sound_card; }; then
  if command -v jackd >/dev/null 2>&1; then
    export JACK_NO_AUDIO_RESERVATION=1
    stop_orphaned_test_servers
    # JACK's registry keeps the slot of a server that was killed outright, and
    # after eight such slots no server starts. With no server running at all
    # the registry and its segments are stale and can go.
    if ! pgrep -u "$(id -u)" -x jackd >/dev/null 2>&1; then
      find /dev/shm -maxdepth 1 -user "$(id -u)" \( -name 'jack-*' -o -name 'jack_*' \) -delete 2>/dev/null
    fi
    # Servers started at the same moment by other runs can collide in JACK's
    # shared registry; try again with a new name.
    # JACK runs only eight servers on a machine: while others hold them all,
    # wait up to two minutes for one to end.
    name=""
    jacklog="$(mktemp)"
    attempt=0
    slot_wait_until=$((SECONDS + 120))
    while [ "$attempt" -lt 3 ]; do
      candidate="arvolin-$$-$RANDOM"
      jackd -n "$candidate" --no-realtime -d dummy -r 44100 -p 512 -C 2 -P 2 >"$jacklog" 2>&1 &
      jack_pid=$!
      # Not with jack_wait: its client has one fixed name, and same-named
      # clients of runs starting at the same moment fail each other.
      if "$scripts/jackserver.py" ready "$candidate" "$jack_pid" 30 system:capture_1 system:playback_1 \
          >/dev/null 2>&1; then
        started_pids+=("$jack_pid")
        name="$candidate"
        break
      fi
      kill "$jack_pid" 2>/dev/null
      wait "$jack_pid" 2>/dev/null
      if grep -q "Too many servers" "$jacklog" && [ "$SECONDS" -lt "$slot_wait_until" ]; then
        "$scripts/jackserver.py" reclaim
        sleep 2
      else
        attempt=$((attempt + 1))
      fi
    done
    rm -f "$jacklog"
    if [ -z "$name" ]; then
      echo "headless: the JACK dummy server did not answer" >&2
      exit 1
    fi
    export JACK_DEFAULT_SERVER="$name"
  else
    echo "headless: jackd is missing; running without an audio device" >&2
  fi
fi

. "$scripts/forwardsignals.sh"
run_forwarding "$@"
stop_started
exit "$status"
