#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [target] [seconds] [extra libFuzzer options...]
#
# Without a target: lists the fuzz targets. With one: builds it in the host
# build and fuzzes it for the given seconds (default 600), starting from its
# seeds and regression inputs. New inputs go to
# ${BUILD_ROOT}/host/fuzz/corpus/<target>/, inputs that crash, hang, leak or
# exhaust memory to ${BUILD_ROOT}/host/fuzz/findings/<target>/. A finding is
# mended by fixing the reader and adding the (smallest) input to
# fuzz/regressions/<target>/, which CTest then replays with the seeds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

dir=$BUILD_ROOT/host/fuzz
targets() {
  sed -n 's/^rz_add_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "$REPO_ROOT"/fuzz/CMakeLists.txt
}

if [ $# -eq 0 ]; then
  echo "fuzz targets (scripts/fuzz.sh <target> [seconds]):"
  targets | sed 's/^/  /'
  exit 0
fi
target=$1
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))
if ! targets | grep -qx "$target"; then
  echo "unknown fuzz target '$target'; known:" >&2
  targets | sed 's/^/  /' >&2
  exit 2
fi

bash "$REPO_ROOT/scripts/build.sh" host --target "fuzz_$target" fuzz_seeds
corpus=$dir/corpus/$target
findings=$dir/findings/$target
mkdir -p "$corpus" "$findings"
inputs=("$corpus" "$dir/seeds/$target")
if [ -d "$REPO_ROOT/fuzz/regressions/$target" ]; then
  inputs+=("$REPO_ROOT/fuzz/regressions/$target")
fi
rz_log "fuzzing $target for $seconds s (findings in $findings)"
# The sound-bank reader meets its costliest shapes in banks of many waves
# (what a read asks for in all can grow faster than the bank), which need a
# few hundred kilobytes to pass a limit: its inputs go to 256 KB from the
# start (libFuzzer would otherwise grow them slowly from the largest seed),
# and it must keep within 1 GB resident. The target itself holds each read
# to the library's bank budget (RzaBankReadBudget: 128 KiB and 36 times the
# bank's bytes, about 9 MB at 256 KB).
max_len=65536
rss_limit_mb=2048
len_control=100
case $target in
  wavedict) max_len=262144 rss_limit_mb=1024 len_control=0 ;;
esac
# The first directory receives the new inputs; the others are read only.
exec "$dir/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb=512 -timeout=10 \
  -max_len="$max_len" -len_control="$len_control" -print_final_stats=1 -artifact_prefix="$findings/" "$@" "${inputs[@]}"
