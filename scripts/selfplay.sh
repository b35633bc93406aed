#!/usr/bin/env bash
# The machine answers the whole shipped course through the real application
# (tests/app/selfplay): every exercise and test, a perfect pass and then a pass
# with one planned mistake per question. The activities are spread over
# parallel processes, each with its own display and JACK dummy server; a
# table per activity follows: questions, mark, rows by grade, time.
#   ARVOLIN_SELFPLAY_JOBS=n        processes at once (default 3; JACK runs only a few
#                                  servers per user at once, and other tests need theirs)
#   ARVOLIN_SELFPLAY_QUESTIONS=k   only the first k questions of each activity
#   ARVOLIN_SELFPLAY_PASSES=perfect|mistakes   only that pass
#   ARVOLIN_SELFPLAY_EDITION=code  the edition (VDLv1, the default build's, holds grades 1
#                                  to 5 and the final review; VDLv2 grades 6 to 9 and it)
#   ARVOLIN_SELFPLAY_KEEP=dir      keep each process's log and the table there
#   BUILD_DIR=dir                  the build tree (default build/)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${ARVOLIN_SELFPLAY_JOBS:-3}"

"$root/scripts/build.sh" "$build" -DARVOLIN_BUILD_TESTS=ON -- tst_selfplay || exit 1
program="$build/tests/tst_selfplay"

if [ -n "${ARVOLIN_SELFPLAY_KEEP:-}" ]; then
  work="$ARVOLIN_SELFPLAY_KEEP"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
table="$work/table.tsv"
: >"$table"

started=$(date +%s)
pids=()
for ((shard = 0; shard < jobs; ++shard)); do
  env -u DISPLAY ARVOLIN_HEADLESS_NO_JACK=1 ARVOLIN_NONINTERACTIVE=1 ARVOLIN_BUILD_DIR="$build" \
    QT_QUICK_BACKEND=software ARVOLIN_SELFPLAY_SHARD="$shard/$jobs" ARVOLIN_SELFPLAY_TABLE="$table" \
    ARVOLIN_SELFPLAY_QUESTIONS="${ARVOLIN_SELFPLAY_QUESTIONS:-0}" ARVOLIN_SELFPLAY_PASSES="${ARVOLIN_SELFPLAY_PASSES:-}" \
    ARVOLIN_SELFPLAY_EDITION="${ARVOLIN_SELFPLAY_EDITION:-}" \
    "$root/scripts/headless.sh" "$program" -maxwarnings 0 >"$work/shard-$shard.log" 2>&1 &
  pids+=($!)
  # Servers that start at the same moment may not all come up.
  sleep 5
done
status=0
for ((shard = 0; shard < jobs; ++shard)); do
  if ! wait "${pids[$shard]}"; then
    status=1
    echo "== shard $shard/$jobs failed:"
    grep -E "^(FAIL!|   Loc:|   Actual|   Expected)" "$work/shard-$shard.log"
  fi
done
elapsed=$(( $(date +%s) - started ))

sort -t $'\t' -k1,1 -k3,3r "$table" | awk -F '\t' -v elapsed="$elapsed" '
BEGIN {
  printf "%-58s %-8s %4s %6s %5s %5s %5s %5s %5s %5s %5s %5s %5s %6s %5s %5s %5s %7s\n", "activity", "pass",
         "qns", "mark", "perf", "early", "late", "vearl", "vlate", "low", "high", "vlow", "vhigh", "missed",
         "ngrd", "right", "wrong", "seconds"
}
{
  printf "%-58s %-8s %4d %6s", $1, $3, $4, $5
  for (i = 6; i <= 18; ++i) printf " %5d", $i
  printf " %7.1f\n", $19
  questions += $4; seconds += $19
}
END {
  printf "\n%d questions answered in %d s (%.1f min) by %s processes: %.1f questions per minute;", questions,
         elapsed, elapsed / 60, '"$jobs"', (elapsed > 0 ? questions * 60 / elapsed : 0)
  printf " %.1f s per question in one process\n", (questions > 0 ? seconds / questions : 0)
}'
exit $status
