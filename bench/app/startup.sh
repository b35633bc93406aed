#!/usr/bin/env bash
# Start-up of the whole application, run under the headless wrapper:
#   scripts/headless.sh bench/app/startup.sh [BUILD_DIR]
# Ten starts with a fresh data directory and ten with an existing one: launch
# to the window's first frame; the memory 5 s after the first frame (course
# loaded, main page shown); a second start's wall time while one runs.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
app="$build/bin/arvolin"
[ -x "$app" ] || { echo "startup: $app is missing (build the arvolin target)" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "startup: run it under scripts/headless.sh" >&2; exit 1; }

work="$(mktemp -d /tmp/arvolin-bench.XXXXXX)"
pid=""
elapsed=0
finish() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts the application on the data folder $1 and waits for its first frame;
# the milliseconds it took go to $elapsed, the running process to $pid.
start_and_time() {
  local data="$1" log="$1/Vandrel Vol.1/Vandrel Vol.1.log" t0 t1
  rm -f "$log"
  mkdir -p "$work/tmp"
  t0=$(now_ms)
  XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="$work" TMPDIR="$work/tmp" ARVOLIN_NONINTERACTIVE=1 \
    "$app" --log-level=debug >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 6000); do
    if [ -f "$log" ] && grep -q "first frame shown" "$log"; then
      t1=$(now_ms); elapsed=$(( t1 - t0 )); return 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "startup: the application ended early:" >&2; tail -5 "$work/out" >&2; return 1; }
    sleep 0.005
  done
  echo "startup: no first frame within 30 s" >&2
  return 1
}

stop_app() {
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}

median() { sort -n | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else print (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

fresh=()
existing=()
for i in $(seq 10); do
  start_and_time "$work/fresh$i" || exit 1
  fresh+=("$elapsed"); stop_app
done
for i in $(seq 10); do
  start_and_time "$work/existing" || exit 1
  existing+=("$elapsed"); stop_app
done
echo "launch to first frame, fresh data directory (ms):    ${fresh[*]}"
echo "  median $(printf '%s\n' "${fresh[@]}" | median) ms (goal: under 1500)"
echo "launch to first frame, existing data directory (ms): ${existing[*]}"
echo "  median $(printf '%s\n' "${existing[@]}" | median) ms (goal: under 1500)"

start_and_time "$work/existing" || exit 1
sleep 5
echo "memory 5 s after the first frame (kB):"
grep -E "^(Rss|Private_Clean|Private_Dirty):" "/proc/$pid/smaps_rollup" | awk '{ printf "  %-14s %8d\n", $1, $2 }'
echo "  (goal: Private_Dirty under 81920)"
echo "largest mappings by Rss (kB):"
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "" ? "[anonymous]" : $6) } /^Rss:/ { rss[name] += $2 }
     END { for (n in rss) printf "%8d  %s\n", rss[n], n }' "/proc/$pid/smaps" | sort -rn | head -8

seconds=()
for i in $(seq 5); do
  t0=$(now_ms)
  XDG_DATA_HOME="$work/existing" XDG_RUNTIME_DIR="$work" TMPDIR="$work/tmp" ARVOLIN_NONINTERACTIVE=1 \
    "$app" >/dev/null 2>&1
  seconds+=($(( $(now_ms) - t0 )))
done
echo "second start while one runs (ms): ${seconds[*]}"
echo "  median $(printf '%s\n' "${seconds[@]}" | median) ms (goal: under 300)"
stop_app
