#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
#   ARVOLIN_RUN_BUILD_DIR  the build directory (default: build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ARVOLIN_RUN_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build" -DARVOLIN_BUILD_TESTS=OFF -DARVOLIN_BUILD_BENCH=OFF -- arvolin
exec "$root/scripts/headless.sh" "$build/bin/arvolin" "$@"
