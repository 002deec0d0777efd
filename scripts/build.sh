#!/usr/bin/env bash
# Usage: scripts/build.sh [host|win64|win32|tsan|bench|all] [extra cmake --build args...]
#
# Configures (the first time) and builds one or all builds, each in
# ${BUILD_ROOT:-build}/<name>, with all cores. Extra arguments go to
# `cmake --build`, e.g. `--target platform_smoke` or `-- -k 0`.
# tsan is the host code under ThreadSanitizer (clang); without a --target of
# its own it builds only the threaded tests (RZ_TSAN_TESTS in common.sh).
# bench is the host code optimised (Release, no sanitizers, no fuzzing hooks) for
# the level-loading benchmark: it builds only rzbench (scripts/bench.sh runs
# it); `all` leaves it out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

which=${1:-all}
[ $# -gt 0 ] && shift

configure() {
  local name=$1 dir=$BUILD_ROOT/$1
  local args=(-S "$REPO_ROOT" -B "$dir" -G Ninja)
  case $name in
    host)
      args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    tsan)
      args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
             -DRZ_SANITIZE=OFF -DRZ_SANITIZE_THREAD=ON -DRZ_FUZZ=OFF) ;;
    bench)
      args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
             -DCMAKE_BUILD_TYPE=Release -DRZ_SANITIZE=OFF -DRZ_FUZZ=OFF) ;;
    win64)
      args+=(-DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/toolchain-$name.cmake"
             -DRZ_DEPS_PREFIX="$DEPS_ROOT/$(rz_triplet "$name")") ;;
    win32)
      # Nothing runs 32-bit programs here: libraries and programs only.
      args+=(-DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/toolchain-$name.cmake"
             -DRZ_DEPS_PREFIX="$DEPS_ROOT/$(rz_triplet "$name")"
             -DRZ_BUILD_TESTS=OFF) ;;
    *)
      echo "unknown build '$name' (host, win64, win32, tsan, bench or all)" >&2
      return 2 ;;
  esac
  rz_log "configuring $name in $dir"
  cmake "${args[@]}" >"$BUILD_ROOT/$name.configure.log" 2>&1 || {
    cat "$BUILD_ROOT/$name.configure.log" >&2
    return 1
  }
}

build_one() {
  local name=$1; shift
  local dir=$BUILD_ROOT/$name
  mkdir -p "$BUILD_ROOT"
  # A host build configured with another compiler (g++ before the move to
  # clang) is configured afresh: CMake keeps the compiler of its cache.
  if { [ "$name" = host ] || [ "$name" = bench ]; } && [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
    rz_log "$name build in $dir was not configured with clang: starting it afresh"
    rm -rf "$dir"
  fi
  # Configure once; afterwards Ninja re-runs CMake itself when a
  # CMakeLists.txt changes.
  if [ ! -f "$dir/build.ninja" ]; then
    configure "$name"
  fi
  rz_log "building $name"
  if [ "$name" = tsan ] && [[ " $* " != *" --target "* ]]; then
    set -- --target "${RZ_TSAN_TESTS[@]}" "$@"
  fi
  if [ "$name" = bench ] && [[ " $* " != *" --target "* ]]; then
    set -- --target rzbench "$@"
  fi
  cmake --build "$dir" -j "$JOBS" "$@"
}

case $which in
  all)
    status=0
    for n in host win64 win32 tsan; do
      build_one "$n" "$@" || { status=1; rz_log "build $n FAILED"; }
    done
    exit $status ;;
  host|win64|win32|tsan|bench)
    build_one "$which" "$@" ;;
  *)
    echo "usage: $0 [host|win64|win32|tsan|bench|all] [cmake --build args...]" >&2
    exit 2 ;;
esac
