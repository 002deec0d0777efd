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

# --- compiler cache ----------------------------------------------------------
# Every build compiles through ccache when it is installed (scripts/deps.sh
# installs it), so a rebuild of code compiled before (the same commit in
# another clone, a branch switched back, a build directory removed) reads its
# objects from the cache instead of compiling them. RZ_CCACHE=0 turns it off;
# without ccache the builds compile as before.
# - The cache lives outside the clone, so a fresh clone finds it: CCACHE_DIR
#   when set, else ${XDG_CACHE_HOME:-$HOME/.cache}/quellgate-ccache.
# - Paths below the clone root are hashed relative to it (base dir) and the
#   working directory is left out of the hash (the line tables then keep the
#   directory of the build that filled the cache): a clone in another folder
#   gets the same keys.
# - The precompiled GoogleTest header: the PCH's defines and time macros are
#   not compared, and headers are not refused for being newer than the
#   compile (every file of a fresh clone is); the PCH file itself is hashed,
#   and being built through the cache too, it is the same file in each clone.
# - Depend mode: the cache key takes the headers a compile read from the
#   dependency file the compiler writes anyway (every compile here is given
#   -MD, which lists system headers too), so a miss runs the compiler once and
#   never its preprocessor alone: a build on an empty cache does not
#   preprocess every source twice. Correct for clang and GCC, whose -MD lists
#   every file read, the precompiled header among them.
RZ_CCACHE_BIN=
if [ "${RZ_CCACHE:-1}" != 0 ] && RZ_CCACHE_BIN=$(command -v ccache); then
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quellgate-ccache}
  export CCACHE_BASEDIR=$REPO_ROOT
  export CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
  export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
else
  RZ_CCACHE_BIN=
fi

which=${1:-all}
[ $# -gt 0 ] && shift

configure() {
  local name=$1 dir=$BUILD_ROOT/$1
  local args=(-S "$REPO_ROOT" -B "$dir" -G Ninja
              -DCMAKE_C_COMPILER_LAUNCHER="$RZ_CCACHE_BIN"
              -DCMAKE_CXX_COMPILER_LAUNCHER="$RZ_CCACHE_BIN")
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
  # CMakeLists.txt changes. Configured again when ccache came or went since,
  # so the build never calls a launcher that is not there.
  if [ ! -f "$dir/build.ninja" ] ||
     [ "$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null)" != "$RZ_CCACHE_BIN" ]; then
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
