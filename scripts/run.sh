#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DARVOLIN_BUILD_TESTS=OFF -DARVOLIN_BUILD_BENCH=OFF -- arvolin
exec "$root/scripts/headless.sh" "$root/build/bin/arvolin" "$@"
