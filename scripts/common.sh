# shellcheck shell=bash disable=SC2034
# Shared settings for the build scripts; sourced, never run.
#
# REPO_ROOT   the checkout this script lives in
# BUILD_ROOT  where the three builds go (default: build); a relative path is
#             taken relative to REPO_ROOT and made absolute here
# DEPS_ROOT   cache of third-party libraries built for the Windows targets
#             (outside the repo; default /var/cache/quellgate-deps)
# JOBS        parallel jobs for builds and tests (default: all cores)
#
# RZ_TSAN_TESTS  the test programs of code that runs threads: the tsan build
#                builds and runs only these (and what they link)

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-build}
case $BUILD_ROOT in
  /*) ;;
  *) BUILD_ROOT=$REPO_ROOT/$BUILD_ROOT ;;
esac
export BUILD_ROOT
DEPS_ROOT=${DEPS_ROOT:-/var/cache/quellgate-deps}
JOBS=${JOBS:-$(nproc)}
RZ_TSAN_TESTS=(rzaudio_tests)

# Wine's programs; the environment may name others (the play script's check
# runs under stand-ins of its own).
WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

# Cross-compiler triplet of a Windows build name.
rz_triplet() {
  case $1 in
    win64) echo x86_64-w64-mingw32 ;;
    win32) echo i686-w64-mingw32 ;;
    *) return 1 ;;
  esac
}

rz_log() { printf '== %s\n' "$*" >&2; }
