#!/usr/bin/env bash
# Usage: scripts/bench.sh [--tiny]
#        scripts/bench.sh game [--cold-shaders] [--tiny] [--frames N] [--record-at N] [--minutes N]
#                              [--replay-minutes N] [--pixel-stretches N] [--draw-pixels]
#                              [--pictures DIR]
#
# Without `game`: builds the level-loading benchmark in its optimised host
# build (${BUILD_ROOT:-build}/bench, see scripts/build.sh) and runs it: each
# row times the engine's path and the least work the same result needs,
# median of repeated runs, and prints the ratios.
#
# `game`: builds the running game's benchmark (gamebench, in the win64
# build) and runs it under Wine on a virtual X server (scripts/wine-run.sh):
# the generated game level along a fixed camera path, the game clock stepped
# per frame, presentation immediate. It prints frames a second (median and
# 1 % low), the Direct3D calls per frame counted at the device seam, the
# slowest frames with what the game did in them (tick and render times,
# allocations, entities, files opened, device resources made, the longest
# buffer lock), the path's cost stretch by stretch, the level's load against
# reading its files, the engine's, the device's, the heaps' and the
# process's memory at the level's start and at the end (--minutes N: after N
# more minutes of running), and the game's frame time against a replay of
# one recorded frame on Direct3D 9 alone (with the replay's own first frame,
# what a level's first picture costs the renderer, and what each drawing
# call of the frame costs it; --replay-minutes N: the replay kept running N
# minutes, with the process's memory growth over them), and that frame
# drawn as many times as the path has frames, whose 1 % low against its
# median is the least spread this machine and renderer show for identical
# frames. A frame from each stretch (--pixel-stretches N of the twenty) is
# replayed with each draw's pixels counted: covered, written, blended,
# written over whole by a later opaque draw, unseen (--draw-pixels lists
# every draw; --pictures DIR writes each counted frame's picture there,
# frame-NNNN.ppm, a Windows path such as 'Z:\tmp\pics'): the renderer's
# work along the path in figures the machine's load leaves alone; the
# stretch the game drew slowest is replayed as long as the path, for the
# game-to-replay ratio where the path costs most; the processor time a
# frame of the game and of the replays, steadier than wall time on a busy
# machine (with RZ_WINE_CSMT=0 it holds no command-thread
# spinning); and the level's load against reading its files and drawing its
# first view on a fresh device. --cold-shaders runs with Mesa's shader cache off, as on a machine
# that never ran the game: every draw state new to the run is compiled in
# the frame that first uses it. Two cores are the
# reference:
#   taskset -c 6,7 bash scripts/bench.sh game
#
# Neither is part of scripts/test.sh's timings: the host tests run the
# loading benchmark once at a tiny size (bench_tiny), the win64 tests the
# game benchmark (gamebench_tiny); both print figures and judge none.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${1:-}" = game ]; then
  shift
  if [ "${1:-}" = --cold-shaders ]; then
    shift
    export MESA_SHADER_CACHE_DISABLE=true
  fi
  bash "$REPO_ROOT/scripts/build.sh" win64 --target gamebench
  run=$BUILD_ROOT/win64/bench/run/gamebench
  mkdir -p "$run"
  cd "$run"
  # The cores this run may use (taskset narrows them for every process it
  # starts: Wine, its server, the X server).
  # One llvmpipe drawing thread, as before the tests went to none (see
  # wine-run.sh), unless LP_NUM_THREADS says otherwise: the figures stay
  # comparable with the earlier ones.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
  rz_log "game benchmark on $(nproc) cores ($(taskset -pc $$ | sed 's/.*: //')), llvmpipe threads $LP_NUM_THREADS; the machine's other load is not measured"
  # Wine's Direct3D as it comes, with its command thread (the tests run
  # without it, see wine-run.sh), unless RZ_WINE_CSMT says otherwise: the
  # figures stay comparable with the earlier ones.
  export RZ_WINE_CSMT=${RZ_WINE_CSMT:-1}
  exec "$REPO_ROOT/scripts/wine-run.sh" "$WINE64" "$BUILD_ROOT/win64/bench/gamebench.exe" "$@"
fi

bash "$REPO_ROOT/scripts/build.sh" bench
exec "$BUILD_ROOT/bench/bench/rzbench" "$@"
