#!/usr/bin/env bash
# Usage: scripts/menuread-ocr.sh DIR [EXPECT]
#
# Reads the pictures that menuread_tests keeps in DIR with tesseract (Debian's
# tesseract-ocr, installed by scripts/deps.sh) and finds in each the phrases
# DIR/menuread_expect.txt (or the file EXPECT) lists for it (a line per
# phrase: the picture's name, a tab, the phrase). Each picture is made a
# reader's size first: scaled up three times, grey, and split at a quarter of
# full brightness into black text (the light text, the dim menu items too)
# on a white ground, and read both as sparse text and as a page. A phrase
# counts as found when some stretch of whole words of a line tesseract read
# is within one edit (a letter misread, missed or added) of it, cases and
# runs of blanks aside; every phrase found only that way is named. So a
# phrase drawn into another text's letters is not found. What tesseract read is
# kept beside each picture as menuread_*.txt. Exits 0 when every phrase was
# found.
set -euo pipefail

dir=${1:?usage: $0 DIR}
expect=${2:-$dir/menuread_expect.txt}
if [ ! -s "$expect" ]; then
  echo "FAILED: no $expect (menuread_tests did not run or kept nothing)"
  exit 1
fi
if ! command -v tesseract >/dev/null || ! command -v convert >/dev/null; then
  echo "FAILED: tesseract or ImageMagick's convert is missing: run scripts/deps.sh"
  exit 1
fi

# The fewest edits that turn the phrase $1 into some stretch of the text $2
# (both upper-cased, blanks squeezed) that starts and ends with whole words:
# a phrase merged with the letters of another text costs those letters.
distance() {
  awk -v p="$1" -v t="$2" 'BEGIN {
    m = length(p); n = length(t)
    # A start inside a word costs the letters of the word before it.
    for (j = 0; j <= n; ++j) prev[j] = (j == 0 || substr(t, j, 1) == " ") ? 0 : prev[j - 1] + 1
    for (i = 1; i <= m; ++i) {
      cur[0] = i
      pc = substr(p, i, 1)
      for (j = 1; j <= n; ++j) {
        cost = (pc == substr(t, j, 1)) ? 0 : 1
        best = prev[j - 1] + cost
        if (prev[j] + 1 < best) best = prev[j] + 1
        if (cur[j - 1] + 1 < best) best = cur[j - 1] + 1
        cur[j] = best
      }
      for (j = 0; j <= n; ++j) prev[j] = cur[j]
    }
    best = m
    for (j = 0; j <= n; ++j) if ((j == n || substr(t, j + 1, 1) == " ") && prev[j] < best) best = prev[j]
    print best
  }'
}

normal() { tr '[:lower:]' '[:upper:]' | tr -s ' \t' ' '; }

# One thread each: the machine is shared, and tesseract's threads only
# slow it down there.
export OMP_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=0 missed=0
for picture in $(cut -f1 "$expect" | sort -u); do
  if [ ! -s "$dir/$picture" ]; then
    echo "FAILED: no picture $dir/$picture"
    missed=$((missed + $(awk -F'\t' -v p="$picture" '$1 == p' "$expect" | wc -l)))
    continue
  fi
  convert "$dir/$picture" -resize 300% -colorspace Gray -threshold 25% -negate "$work/read.png"
  # Read twice: as sparse text (words anywhere) and as a page of blocks
  # (lines kept whole next to a large dark area); a phrase may stand in
  # either reading.
  : >"$dir/${picture%.png}.txt"
  for psm in 11 3; do
    tesseract "$work/read.png" "$work/read" --psm "$psm" >/dev/null 2>&1 || : >"$work/read.txt"
    cat "$work/read.txt" >>"$dir/${picture%.png}.txt" 2>/dev/null || true
  done
  text=$(normal <"$dir/${picture%.png}.txt" | tr '\n' '|')
  while IFS=$'\t' read -r name phrase; do
    [ "$name" = "$picture" ] || continue
    want=$(printf '%s' "$phrase" | normal)
    best=${#want}
    IFS='|' read -r -a lines <<<"$text"
    for line in "${lines[@]}"; do
      [ -n "$line" ] || continue
      d=$(distance "$want" "$line")
      [ "$d" -lt "$best" ] && best=$d
    done
    if [ "$best" -eq 0 ]; then
      echo "read \"$phrase\" in $picture"
      found=$((found + 1))
    elif [ "$best" -le 1 ]; then
      echo "read \"$phrase\" in $picture within one edit (tesseract misread a letter)"
      found=$((found + 1))
    else
      echo "FAILED: \"$phrase\" not read in $picture (closest: $best edits); tesseract read: $(tr '\n' '/' <"$dir/${picture%.png}.txt")"
      missed=$((missed + 1))
    fi
  done <"$expect"
done
echo "phrases read: $found, not read: $missed"
[ "$missed" -eq 0 ]
