#!/usr/bin/env bash
# Usage: scripts/play.sh [--pad FILE] [seconds]
#        scripts/play.sh --check [--pad FILE] [seconds]
#
# Installs what is missing (scripts/deps.sh), builds the game (win64) and
# the sample-content generator (host), writes the sample data into
# ${BUILD_ROOT:-build}/play with the launcher qgtsetup.exe and a copy of the
# game beside it, and runs that copy under Wine. The data is written afresh
# at every run, but the player's saves and options (Saves\), screenshots and
# settings.cfg stay (scripts/play-data.sh); the game's log,
# ${BUILD_ROOT:-build}/play/quellgate.log, starts afresh with each run,
# Wine's output is ${BUILD_ROOT:-build}/play.log.
#
# On the user's display (DISPLAY set) the game runs until the player closes
# it, played with the keyboard (or a pad script given with --pad); the exit
# status is the game's. Otherwise it runs on a virtual X server, driven by
# the generator's pad script sample/pads/walk-and-look.txt unless --pad
# names another: after the given time (default 60 s: the boot levels take
# about 17 s, the title menu 10 s more) it keeps a screenshot of the screen in
# ${BUILD_ROOT:-build}/play.png and closes the game, and exits 0 when the
# game ran and the screenshot was kept.
#
# --check is the form scripts/test.sh runs: no install step (test.sh has
# done it), always a virtual X server, and the run is judged. It waits until
# the game's window shows a picture that is not one flat colour (looking
# every 2 s, at most the given time, default 90 s), keeps that screenshot,
# closes the window as a user would (WM_CLOSE) and exits 0 only when the game
# then ended by itself with status 0. With --pad the script is to play the
# demo to its end: the check waits (at most the given time on the clock,
# default 600 s, a screenshot every 10 s) for the game to close by itself,
# and exits 0 only when it did, with status 0. Every call to the X server
# (each screenshot) has a time limit of its own, so a check always ends
# (scripts/play-timing-check.sh checks it).
#
# A run with a pad script on the virtual X server (not a check) ends early,
# with the game's status, when the game closes by itself.
#
# The program comes up in the title menu. On the user's display the player
# chooses NEW GAME and a difficulty with the keyboard (arrows and Return);
# with a pad script the script is preceded by scripts/pads/title-new-game.txt,
# which taps Return until the game level is on its way. A check stays in the
# title menu.
#
# --pad FILE drives the game with a pad script (the format is described in
# input/plscriptedpad.h; scripts/pads/ holds examples): the script is copied
# beside the game, settings.cfg binds the scripted pad's controller GUID, and
# QUELLGATE_PAD_SCRIPT names the copy, which switches the scripted pad on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

DATA=$BUILD_ROOT/play
SHOT=$BUILD_ROOT/play.png
LOG=$BUILD_ROOT/play.log

# A call to the X server waits while another client holds the server
# grabbed (the game's window as it closes, or a screenshot of it), so every
# one of them runs under a time limit of its own: a run never waits on one
# for longer than that, and a screenshot killed part way lets go of its grab.
X_CALL_LIMIT=10

# The X window of the game's main window (titled "quellgate"), or "root"
# when none is found (or the server did not answer within $1 seconds,
# default X_CALL_LIMIT).
game_window() {
  local id
  id=$(timeout -k 2 "${1:-$X_CALL_LIMIT}" xwininfo -root -tree 2>/dev/null </dev/null |
       awk '/"quellgate"/ {print $1; exit}')
  echo "${id:-root}"
}

# Screenshot of the game's window (or the whole screen) into $1, given at
# most $2 seconds in all (default and most X_CALL_LIMIT, at least one).
take_screenshot() {
  local limit=${2:-$X_CALL_LIMIT} window until rest
  ((limit > X_CALL_LIMIT)) && limit=$X_CALL_LIMIT
  ((limit < 1)) && limit=1
  until=$((SECONDS + limit))
  rm -f "$1"
  window=$(game_window "$limit")
  rest=$((until - SECONDS))
  ((rest < 1)) && rest=1
  timeout -k 2 "$rest" import -window "$window" "$1" 2>/dev/null </dev/null && [ -s "$1" ]
}

# True when the middle of the picture $1 (the window's client area, away from
# any frame or title bar the window manager draws) holds more than one colour.
picture_not_flat() {
  local colours
  colours=$(convert "$1" -gravity center -crop 60%x60%+0+0 +repage -format '%k' info: 2>/dev/null) || return 1
  [ "${colours:-0}" -gt 1 ]
}

# Closes the game as a user would (WM_CLOSE to its window) and waits up to
# 20 s for it to end; killed if it stays. Sets GAME_STATUS to its exit
# status, or to "stuck" when it had to be killed.
close_game() {
  local game=$1
  timeout -k 2 "$X_CALL_LIMIT" "$WINE64" taskkill /IM quellgatedemo.exe >/dev/null 2>&1 </dev/null 9>&- || true
  for _ in $(seq 40); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$game" 2>/dev/null; then
    rz_log "the game did not close; ending it"
    kill "$game" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
    GAME_STATUS=stuck
    return
  fi
  wait "$game" && GAME_STATUS=0 || GAME_STATUS=$?
}

if [ "${1:-}" = "--inside-wine" ]; then
  # Second half, inside wine-run.sh's environment.
  mode=$2 exe=$3 wait_for=$4
  cd "$DATA"
  "$WINE64" "$exe" >"$LOG" 2>&1 </dev/null 9>&- &
  game=$!
  if [ "$mode" = live ]; then
    # The player's own session: it lasts until the game is closed.
    wait "$game" && status=0 || status=$?
    rz_log "the game ended (status $status); its output is in $LOG"
    exit "$status"
  fi
  # The run's time is the clock's, whatever the screenshots cost: the
  # loop ends at the deadline, and a screenshot is given no more than the
  # time left.
  started=$SECONDS
  deadline=$((started + wait_for))
  shot_every=10
  [ "$mode" = check ] && shot_every=2
  next_shot=$((started + shot_every))
  shown=0
  while ((SECONDS < deadline)); do
    sleep 1
    kill -0 "$game" 2>/dev/null || break
    ((SECONDS >= next_shot)) || continue
    next_shot=$((SECONDS + shot_every))
    if [ "$mode" = check ]; then
      if take_screenshot "$SHOT" $((deadline - SECONDS)) && picture_not_flat "$SHOT"; then
        shown=1
        break
      fi
    else
      take_screenshot "$SHOT" $((deadline - SECONDS)) || true
    fi
  done
  ran=$((SECONDS - started))
  if ! kill -0 "$game" 2>/dev/null; then
    wait "$game" && status=0 || status=$?
    if [ "$mode" = play ] || [ "$mode" = check-pad ]; then
      # A pad script that plays the demo to its end closes the game.
      rz_log "the game closed by itself within $ran s (status $status); last screenshot: $SHOT, log: $LOG"
      exit "$status"
    fi
    rz_log "the game ended early (status $status); see $LOG"
    exit 1
  fi
  if [ "$mode" = check-pad ]; then
    take_screenshot "$SHOT" || true
    close_game "$game"
    rz_log "FAILED: the game was still running after $ran s (the pad script did not play it to its end); last screenshot: $SHOT, log: $LOG"
    exit 1
  fi
  if [ "$mode" = play ]; then
    take_screenshot "$SHOT" || rz_log "import could not take the screenshot"
  fi
  close_game "$game"
  if [ "$mode" = play ]; then
    [ -s "$SHOT" ] || exit 1
    rz_log "screenshot: $SHOT"
    exit 0
  fi
  ok=1
  if [ "$shown" = 1 ]; then
    rz_log "the game showed a picture: $SHOT"
  else
    rz_log "FAILED: the game's window showed one flat colour (or nothing) for $wait_for s; last screenshot: $SHOT"
    ok=0
  fi
  if [ "$GAME_STATUS" = 0 ]; then
    rz_log "the game closed cleanly (status 0)"
  else
    rz_log "FAILED: the game did not close cleanly (status $GAME_STATUS); see $LOG"
    ok=0
  fi
  if [ "$ok" = 1 ]; then exit 0; fi
  exit 1
fi

mode=play
if [ "${1:-}" = "--check" ]; then
  mode=check
  shift
fi
PAD=
# A timed run on a virtual display shows the hero walking.
if [ "$mode" = play ] && [ -z "${DISPLAY:-}" ]; then
  PAD=$REPO_ROOT/sample/pads/walk-and-look.txt
fi
if [ "${1:-}" = "--pad" ]; then
  [ $# -ge 2 ] || { rz_log "--pad needs a script file"; exit 2; }
  PAD=$(realpath "$2")
  [ -f "$PAD" ] || { rz_log "no pad script $2"; exit 2; }
  shift 2
fi
if [ "$mode" = check ] && [ -n "$PAD" ]; then
  mode=check-pad
  SECONDS_TO_RUN=${1:-600}
elif [ "$mode" = check ]; then
  SECONDS_TO_RUN=${1:-90}
else
  SECONDS_TO_RUN=${1:-60}
  bash "$REPO_ROOT/scripts/deps.sh"
fi
"$REPO_ROOT/scripts/build.sh" host --target samplegen
"$REPO_ROOT/scripts/build.sh" win64 --target quellgatedemo qgtsetup

built=$BUILD_ROOT/win64/framework/quellgatedemo.exe
[ -f "$built" ] || { rz_log "no $built"; exit 1; }
# The data afresh, with the launcher beside a copy of the game (and its DLL):
# the launcher starts quellgatedemo.exe from its own folder, and the game
# runs from there too, so its log (quellgate.log), like its saves, options
# and screenshots, lands in the data folder. What the player made there
# (Saves\, screenshots, settings.cfg) is kept from run to run
# (scripts/play-data.sh); with a pad script, settings.cfg binds the scripted
# pad (its GUID, PL_SCRIPTED_PAD_GUID_TEXT of input/plscriptedpad.h) as the
# controller.
pad_binding=()
[ -n "$PAD" ] && pad_binding=(--scripted-pad)
bash "$REPO_ROOT/scripts/play-data.sh" "${pad_binding[@]}" "$DATA" "$BUILD_ROOT/host/sample/samplegen" \
  "$BUILD_ROOT/win64/launcher/qgtsetup.exe" "$built" "$(dirname "$built")"/*.dll
exe=$DATA/quellgatedemo.exe

# The scripted pad's script beside the game.
if [ -n "$PAD" ]; then
  # The title menu comes first: unless the script plays it itself (a line
  # "# @from-the-start"), its new game is chosen with keys before the
  # script's own steps.
  if grep -q '^# @from-the-start' "$PAD"; then
    cp "$PAD" "$DATA/pad.txt"
  else
    cat "$REPO_ROOT/scripts/pads/title-new-game.txt" "$PAD" >"$DATA/pad.txt"
  fi
  export QUELLGATE_PAD_SCRIPT=pad.txt
  rz_log "pad script: $PAD"
else
  unset QUELLGATE_PAD_SCRIPT
fi

# The user's display when there is one (not for a check): the game runs
# until the player closes it. wine-run.sh makes a virtual one otherwise.
if [ "$mode" = play ] && [ -n "${DISPLAY:-}" ]; then
  export RZ_WINE_DISPLAY=$DISPLAY
  mode=live
else
  unset RZ_WINE_DISPLAY
fi
exec "$REPO_ROOT/scripts/wine-run.sh" bash "$REPO_ROOT/scripts/play.sh" --inside-wine "$mode" "$exe" "$SECONDS_TO_RUN"
