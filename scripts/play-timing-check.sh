#!/usr/bin/env bash
# Usage: scripts/play-timing-check.sh
#
# Checks that a judged run of scripts/play.sh (--check with a pad script)
# ends on time whatever the X server does: here every screenshot (xwininfo
# and import) hangs as if the server were grabbed, and Wine and the game are
# stand-ins (a game that closes by itself after a few seconds, or one that
# runs until it is asked to close). Each run must end within its own time
# limit plus the screenshot's and the close's, with the right status, and say
# how long the game really ran. Run by CTest (play_check_timing).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

bin=$scratch/bin
mkdir -p "$bin" "$scratch/build/play"
# Screenshots that never finish, even when asked to stop.
for tool in xwininfo import; do
  printf '#!/usr/bin/env bash\ntrap "" TERM\nexec sleep 1000\n' >"$bin/$tool"
  chmod +x "$bin/$tool"
done
# Wine: runs the game; taskkill asks it to close as WM_CLOSE would.
cat >"$bin/wine64" <<'WINE'
#!/usr/bin/env bash
if [ "$1" = taskkill ]; then
  [ -f "$GAME_PID_FILE" ] && kill -TERM "$(cat "$GAME_PID_FILE")" 2>/dev/null
  exit 0
fi
exec "$@"
WINE
chmod +x "$bin/wine64"
# The game: closes by itself after CLOSES_AFTER seconds (0: never) with
# status 0, and with status 0 when asked to close.
cat >"$scratch/game" <<'GAME'
#!/usr/bin/env bash
echo $$ >"$GAME_PID_FILE"
trap 'exit 0' TERM
if [ "$CLOSES_AFTER" = 0 ]; then
  while :; do sleep 0.2; done
fi
end=$((SECONDS + CLOSES_AFTER))
while ((SECONDS < end)); do sleep 0.2; done
exit 0
GAME
chmod +x "$scratch/game"

# run CLOSES_AFTER LIMIT: runs the judged check; sets STATUS, TOOK and OUT.
run() {
  local start=$SECONDS
  OUT=$(PATH="$bin:$PATH" WINE64="$bin/wine64" BUILD_ROOT="$scratch/build" GAME_PID_FILE="$scratch/game.pid" \
        CLOSES_AFTER=$1 timeout -k 5 120 bash "$here/play.sh" --inside-wine check-pad "$scratch/game" "$2" 2>&1) &&
    STATUS=0 || STATUS=$?
  TOOK=$((SECONDS - start))
}

# A game that closes by itself after 3 s: the check passes and says so
# about then, though every screenshot hangs.
run 3 30
[ "$STATUS" = 0 ] || fail "a game that closed by itself failed the check (status $STATUS): $OUT"
((TOOK <= 15)) || fail "the check of a game closing after 3 s took $TOOK s"
said=$(sed -n 's/.*closed by itself within \([0-9]*\) s.*/\1/p' <<<"$OUT")
[ -n "$said" ] && ((said >= 3 && said <= 5)) || fail "a game that closed after 3 s was said to close within '${said}' s: $OUT"

# A game that never closes by itself: the check fails at its limit of 6 s,
# its last screenshot cut off, and says the game ran about that long.
run 0 6
[ "$STATUS" = 1 ] || fail "a game that never closed gave status $STATUS: $OUT"
((TOOK <= 6 + 10 + 2 + 20 + 5)) || fail "the check limited to 6 s took $TOOK s"
said=$(sed -n 's/.*still running after \([0-9]*\) s.*/\1/p' <<<"$OUT")
[ -n "$said" ] && ((said >= 6 && said <= 8)) || fail "a run limited to 6 s was said to run '${said}' s: $OUT"

if [ "$failures" = 0 ]; then
  echo "play check timing: runs end on time and say how long the game ran"
  exit 0
fi
exit 1
