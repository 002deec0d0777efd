#!/usr/bin/env bash
# Usage: scripts/bench.sh [--tiny]
#
# Builds the level-loading benchmark in its optimised host build
# (${BUILD_ROOT:-build}/bench, see scripts/build.sh) and runs it: each row
# times the engine's path and the least work the same result needs, median
# of repeated runs, and prints the ratios. Not part of scripts/test.sh (the
# host tests run it once at a tiny size, bench_tiny).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$REPO_ROOT/scripts/build.sh" bench
exec "$BUILD_ROOT/bench/bench/rzbench" "$@"
