#!/usr/bin/env bash
# Usage: scripts/play.sh [seconds]
#
# Installs what is missing (scripts/deps.sh), builds the game (win64) and
# the sample-content generator (host), writes the sample data into
# ${BUILD_ROOT:-build}/play, and runs quellgatedemo.exe there
# under Wine: on the user's display when DISPLAY is set, else on a virtual X
# server. After the given time (default 40 s: the boot levels take about 17 s)
# it keeps a screenshot of the screen in ${BUILD_ROOT:-build}/play.png and
# closes the game. Exits 0 when the game ran and the screenshot was kept.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_TO_RUN=${1:-40}
DATA=$BUILD_ROOT/play
SHOT=$BUILD_ROOT/play.png

if [ "${1:-}" = "--inside-wine" ]; then
  # Second half, inside wine-run.sh's environment.
  shift
  exe=$1 wait_for=$2
  cd "$DATA"
  "$WINE64" "$exe" >"$BUILD_ROOT/play.log" 2>&1 </dev/null 9>&- &
  game=$!
  for _ in $(seq "$wait_for"); do
    sleep 1
    kill -0 "$game" 2>/dev/null || break
  done
  if ! kill -0 "$game" 2>/dev/null; then
    wait "$game" && status=0 || status=$?
    rz_log "the game ended early (status $status); see $BUILD_ROOT/play.log"
    exit 1
  fi
  rm -f "$SHOT"
  import -window root "$SHOT" || rz_log "import could not take the screenshot"
  # WM_CLOSE to the game's window, as a user closing it; killed if it stays.
  "$WINE64" taskkill /IM quellgatedemo.exe >/dev/null 2>&1 </dev/null 9>&- || true
  for _ in $(seq 20); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$game" 2>/dev/null; then
    rz_log "the game did not close; ending it"
    kill "$game" 2>/dev/null || true
  fi
  wait "$game" 2>/dev/null || true
  [ -s "$SHOT" ] || exit 1
  rz_log "screenshot: $SHOT"
  exit 0
fi

bash "$REPO_ROOT/scripts/deps.sh"
"$REPO_ROOT/scripts/build.sh" host --target samplegen
"$REPO_ROOT/scripts/build.sh" win64 --target quellgatedemo

rm -rf "$DATA"
"$BUILD_ROOT/host/sample/samplegen" "$DATA"
exe=$BUILD_ROOT/win64/framework/quellgatedemo.exe
[ -f "$exe" ] || { rz_log "no $exe"; exit 1; }

# The user's display when there is one; wine-run.sh makes its own otherwise.
if [ -n "${DISPLAY:-}" ]; then
  export RZ_WINE_DISPLAY=$DISPLAY
fi
exec "$REPO_ROOT/scripts/wine-run.sh" bash "$REPO_ROOT/scripts/play.sh" --inside-wine "$exe" "$SECONDS_TO_RUN"
