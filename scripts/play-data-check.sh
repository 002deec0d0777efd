#!/usr/bin/env bash
# Usage: scripts/play-data-check.sh GENERATOR
#
# Checks scripts/play-data.sh, the data refresh scripts/play.sh runs before
# every game, in a scratch folder: a refresh after the player saved, took a
# screenshot and changed the launcher's settings keeps those as they were,
# while the game's log and data the generator no longer writes go and the generated data and
# the program files are written anew; the scripted pad's binding is in
# settings.cfg once for a scripted run and gone after a plain one. Run by
# CTest (play_data_refresh) with the sample-content generator.
set -euo pipefail
generator=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
data=$scratch/play
failures=0

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
refresh() { bash "$here/play-data.sh" "$@" "$data" "$generator" "$scratch/game.exe"; }

echo "the game" >"$scratch/game.exe"
refresh
[ -d "$data/LEVELS" ] || fail "the first refresh wrote no LEVELS folder"
[ -f "$data/game.exe" ] || fail "the first refresh put no program beside the data"
[ -f "$data/settings.cfg" ] || fail "the first refresh wrote no settings.cfg"

# What the player makes while playing, and data an older generator left.
mkdir -p "$data/Saves"
printf 'save 0' >"$data/Saves/qg0.sav"
printf 'options' >"$data/Saves/quellg.cfg"
printf 'picture' >"$data/screenshot0.bmp"
printf 'log' >"$data/quellgate.log"
printf '[keyboard]\r\nfire=29\r\n' >>"$data/settings.cfg"
cp "$data/settings.cfg" "$scratch/settings.player"
echo stale >"$data/LEVELS/STALE.DAT"
echo stale >"$data/stale.txt"
echo "the game, rebuilt" >"$scratch/game.exe"

refresh --scripted-pad
refresh --scripted-pad
[ "$(cat "$data/Saves/qg0.sav" 2>/dev/null)" = "save 0" ] || fail "the save did not survive the refresh"
[ "$(cat "$data/Saves/quellg.cfg" 2>/dev/null)" = "options" ] || fail "the options did not survive the refresh"
[ "$(cat "$data/screenshot0.bmp" 2>/dev/null)" = "picture" ] || fail "the screenshot did not survive the refresh"
[ ! -e "$data/quellgate.log" ] || fail "the last run's log survived the refresh: the next run would add to it"
[ ! -e "$data/LEVELS/STALE.DAT" ] && [ ! -e "$data/stale.txt" ] || fail "stale data survived the refresh"
[ -d "$data/LEVELS" ] || fail "the refresh wrote no LEVELS folder"
[ "$(cat "$data/game.exe")" = "the game, rebuilt" ] || fail "the refresh did not copy the new program"
bindings=$(grep -c '^guid={7153B0A1-5CD2-4D0B-9A11-504144534352}' "$data/settings.cfg" || true)
[ "$bindings" = 1 ] || fail "settings.cfg binds the scripted pad $bindings times after two scripted runs"

refresh
if ! cmp -s "$data/settings.cfg" "$scratch/settings.player"; then
  fail "settings.cfg after a plain run is not the player's:"
  diff "$scratch/settings.player" "$data/settings.cfg" | cat -A
fi
[ "$(cat "$data/Saves/qg0.sav" 2>/dev/null)" = "save 0" ] || fail "the save did not survive the third refresh"

[ ! -e "$scratch"/.play-data.* ] || fail "a scratch folder of the refresh was left behind"
if [ "$failures" = 0 ]; then
  echo "play data refresh: the player's files survive"
  exit 0
fi
exit 1
