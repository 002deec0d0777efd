#!/usr/bin/env bash
# Usage: scripts/play-data.sh [--scripted-pad] FOLDER GENERATOR [FILE...]
#
# Writes the demo data into FOLDER afresh, as scripts/play.sh does before
# every run: GENERATOR (the sample-content generator, samplegen) writes it
# into a scratch folder beside FOLDER, the FILEs (the game, the launcher and
# their DLLs) are copied beside it, and the result takes the place of what
# FOLDER held, except what the player made there, which stays as it is:
#   Saves/              the saved games and the options (Saves/quellg.cfg)
#   screenshot*.bmp     the screenshots taken with F11
#   settings.cfg        the launcher's settings (the generator's copy is
#                       used only when FOLDER has none yet)
# Anything else in FOLDER (data of an older generator, a pad script, the
# game's log quellgate.log) is removed: the game adds the lines of each of
# its runs to the end of that log, so removing it here gives every
# scripts/play.sh run a log of its own (a game started again from the
# launcher adds its lines to that one).
#
# --scripted-pad binds the scripted pad's controller GUID (PL_SCRIPTED_PAD_GUID_TEXT
# of input/plscriptedpad.h) in settings.cfg, for a run driven by a pad
# script; without it that binding is taken out again, so the player's
# controller is the one bound. Other lines of settings.cfg are kept.
set -euo pipefail

pad=0
if [ "${1:-}" = "--scripted-pad" ]; then
  pad=1
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 [--scripted-pad] FOLDER GENERATOR [FILE...]" >&2
  exit 2
fi
folder=$1 generator=$2
shift 2

parent=$(dirname "$folder")
mkdir -p "$parent"
stage=$(mktemp -d "$parent/.play-data.XXXXXX")
trap 'rm -rf "$stage"' EXIT

"$generator" "$stage/data" >&2
if [ $# -gt 0 ]; then
  cp "$@" "$stage/data/"
fi

# What the player made, by its name in the folder.
players() {
  case $1 in
    Saves|settings.cfg|screenshot*.bmp) return 0 ;;
    *) return 1 ;;
  esac
}

mkdir -p "$folder"
# The old data goes, the player's files stay.
for path in "$folder"/* "$folder"/.[!.]*; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  players "$(basename "$path")" && continue
  rm -rf "$path"
done
# The new data comes in, never over a file of the player's.
for path in "$stage/data"/* "$stage/data"/.[!.]*; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  name=$(basename "$path")
  if players "$name" && [ -e "$folder/$name" ]; then
    continue
  fi
  mv "$path" "$folder/"
done

# The scripted pad's binding: one [joystick] section naming its GUID, added
# for a scripted run and taken out otherwise (lines end in CR LF).
guid='{7153B0A1-5CD2-4D0B-9A11-504144534352}'
settings=$folder/settings.cfg
if [ -f "$settings" ]; then
  awk -v guid="guid=$guid" '
    { line = $0; sub(/\r$/, "", line) }
    held != "" {
      if (line == guid) { held = ""; next }
      printf "%s\n", held; held = ""
    }
    line == "[joystick]" { held = $0; next }
    { printf "%s\n", $0 }
    END { if (held != "") printf "%s\n", held }' "$settings" >"$stage/settings.cfg"
  cat "$stage/settings.cfg" >"$settings"
fi
if [ "$pad" = 1 ]; then
  printf '[joystick]\r\nguid=%s\r\n' "$guid" >>"$settings"
fi
