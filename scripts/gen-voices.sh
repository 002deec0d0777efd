#!/usr/bin/env bash
# Usage: scripts/gen-voices.sh LINES OUT
#
# Speaks the sample content's lines (LINES, sample/voices.txt: tab-separated
# kind, name, espeak-ng voice, words) into the folder OUT, which the sample
# generator reads: N.wav for the Nth line (16-bit mono WAV as espeak-ng
# writes it; a "shout" or "wave" line), N.mp3 as well for a "stream" line (MPEG-1 layer III, mono,
# 48 kHz, 128 kbit/s, every frame 384 bytes, no tag frame), and index.txt
# listing kind, name and file of each line in order (for a stream also the
# WAVE file its MP3 was made from, which checks of the mix compare with). The build runs it; the
# generator's own run (on Linux or under Wine) then needs neither program.
#
# Every setting is given, so the same programs give the same bytes on every
# run: espeak-ng's speed, pitch, amplitude and word gap, and lame's mode,
# rate, bit rate and resampling. lame writes no Xing/LAME tag frame (-t)
# and no ID3 tag (none is asked for), the parts that would carry its version.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 LINES OUT" >&2
  exit 2
fi
lines=$1
out=$2

missing=
for tool in espeak-ng lame; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "gen-voices: not installed:$missing (the Debian packages espeak-ng and lame; scripts/deps.sh installs them)" >&2
  exit 1
fi

# Written beside the folder and moved into place whole, so an interrupted
# run leaves no half folder the build would take as done.
work=$(mktemp -d "${out%/}.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT

n=0
while IFS=$'\t' read -r kind name voice words || [ -n "$kind" ]; do
  case $kind in
    '' | '#'*) continue ;;
    shout | wave | stream) ;;
    *)
      echo "gen-voices: $lines: unknown kind \"$kind\" (shout, wave or stream)" >&2
      exit 1
      ;;
  esac
  if [ -z "$name" ] || [ -z "$voice" ] || [ -z "$words" ]; then
    echo "gen-voices: $lines: a $kind line lacks its name, voice or words" >&2
    exit 1
  fi
  if [ "$kind" = stream ]; then
    espeak-ng -v "$voice" -s 150 -p 45 -a 100 -g 4 -w "$work/$n.wav" -- "$words"
    lame --quiet -t -m m -b 128 --cbr --resample 48 "$work/$n.wav" "$work/$n.mp3"
    printf '%s\t%s\t%s\t%s\n' "$kind" "$name" "$n.mp3" "$n.wav" >>"$work/index.txt"
  else
    espeak-ng -v "$voice" -s 170 -p 50 -a 100 -g 2 -w "$work/$n.wav" -- "$words"
    printf '%s\t%s\t%s\n' "$kind" "$name" "$n.wav" >>"$work/index.txt"
  fi
  n=$((n + 1))
done <"$lines"

if [ "$n" -eq 0 ]; then
  echo "gen-voices: $lines holds no lines" >&2
  exit 1
fi
rm -rf "$out"
mv "$work" "$out"
trap - EXIT
