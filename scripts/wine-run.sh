#!/usr/bin/env bash
# Usage: scripts/wine-run.sh <command...>
#
# Runs a command inside a private Wine environment and tears it down again:
# a virtual X server on a free display (or the display RZ_WINE_DISPLAY
# names), the 64-bit Wine prefix ${BUILD_ROOT:-build}/win64/pfx (created on
# first use, with a 1024x768 virtual desktop so full-screen modes exist),
# one persistent wineserver for fast program starts, no debugger for a
# program that crashes (it ends at once, see below), and ALSA's null device
# so DirectSound works without a sound card, with what is played captured to
# a file (RZ_SOUND_CAPTURE, below). Exits with the command's status.
# Example:
#   scripts/wine-run.sh ctest --test-dir build/win64 --output-on-failure
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -eq 0 ]; then
  echo "usage: $0 <command...>" >&2
  exit 2
fi

WIN64_DIR=$BUILD_ROOT/win64
export WINEPREFIX=$WIN64_DIR/pfx
# Wine's own messages stay quiet unless the caller asks for them (e.g.
# WINEDEBUG=err+all to see why a program ended before its first line).
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts
mkdir -p "$WIN64_DIR"

# Two runs on one prefix would stop each other's wineserver: take turns.
# Every child gets 9>&- so no leftover process can keep holding the lock.
exec 9>"$WIN64_DIR/.wine-run.lock"
if ! flock -n 9; then
  rz_log "waiting for another wine-run.sh using $WINEPREFIX"
  flock 9
fi

tmp=$(mktemp -d)
XVFB_PID=
SERVER_STARTED=
cleanup() {
  if [ -n "$SERVER_STARTED" ]; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- software renderer ---------------------------------------------------------
# Direct3D draws through Mesa's software renderer (llvmpipe), which by
# default starts a drawing thread per core in every program: with CTest
# running several programs at once, a core each, that is cores x cores
# threads fighting over the cores. None at all (LP_NUM_THREADS=0: each
# program draws on its own thread; a caller's LP_NUM_THREADS stands) keeps
# a parallel test run at one busy core per program, so JOBS programs fit
# JOBS cores, and it keeps clear of a fault in the drawing thread of
# Debian 12's Mesa (22.3.6): now and then that thread still signals a
# finished batch through memory the program's thread has already freed.
# With glibc's MALLOC_PERTURB_ filling freed memory, this shows as a hang
# (the drawing thread waits for ever on the freed condition variable, the
# program's thread for the batch); without it, as a corrupted heap
# ("free(): corrupted unsorted chunks") or a read-back that never returns.
# herofire_tests and levelflowgame_tests, a core each, two at a time: with
# one drawing thread 3 of 80 runs hung or died so, with none 0 of 63, each
# run taking about 5% longer.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}

# --- X server ----------------------------------------------------------------
# -displayfd makes Xvfb take the lowest free display number itself (claimed
# through its lock file, so concurrent runs never collide) and write it to
# fd 3 once it accepts connections. RZ_WINE_DISPLAY set: that display is used
# instead.
if [ -n "${RZ_WINE_DISPLAY:-}" ]; then
  # The caller's own display (scripts/play.sh on a desktop).
  export DISPLAY=$RZ_WINE_DISPLAY
else
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 </dev/null 9>&- &
  XVFB_PID=$!
  for _ in $(seq 300); do
    if grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; then break; fi
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if ! grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; then
    rz_log "Xvfb did not start:"
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=:$(head -n1 "$tmp/display")
fi
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { rz_log "X display $DISPLAY does not answer"; exit 1; }

# --- sound -------------------------------------------------------------------
# Without a default ALSA device DirectSoundCreate8 fails (E_INVALIDARG). The
# default device is a file pcm over the null pcm: what Wine mixes lands in a
# capture file (32-bit float stereo at 48 kHz) that tests read back; its Unix
# path is in RZ_SOUND_CAPTURE. Every program of the run writes into that one
# file, so a test that reads it back should be the run's only player while it
# does. RZ_SOUND_CAPTURE=off keeps the plain null pcm.
if [ "${RZ_SOUND_CAPTURE:-}" = off ]; then
  pcm='pcm.!default { type null }'
  unset RZ_SOUND_CAPTURE
else
  export RZ_SOUND_CAPTURE=$tmp/sound-capture.raw
  : >"$RZ_SOUND_CAPTURE"
  pcm="pcm.!default { type file; slave.pcm \"null\"; file \"$RZ_SOUND_CAPTURE\"; format \"raw\" }"
fi
{
  cat /usr/share/alsa/alsa.conf
  echo "$pcm"
  echo 'ctl.!default { type hw card 0 }'
} >"$tmp/asound.conf"
export ALSA_CONFIG_PATH=$tmp/asound.conf

# --- Wine prefix -------------------------------------------------------------
if [ ! -f "$WINEPREFIX/.rz-ready" ]; then
  rz_log "creating Wine prefix $WINEPREFIX"
  "$WINE64" wineboot --init >"$tmp/wineboot.log" 2>&1 </dev/null 9>&-
  # A virtual desktop named Default of 1024x768 lists the usual full-screen
  # modes; it takes effect after the server restarts.
  "$WINE64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f \
    >/dev/null 2>&1 </dev/null 9>&-
  "$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
    >/dev/null 2>&1 </dev/null 9>&-
  "$WINESERVER" -w 9>&-
  touch "$WINEPREFIX/.rz-ready"
fi

# A persistent server makes each program start take well under a second. Its
# output is redirected: a server holding the caller's pipe blocks the caller.
SERVER_STARTED=1
"$WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&-
# Boot the session now, so the helper processes Wine keeps running (services,
# desktop) do not inherit the pipes of the first test that would start them.
"$WINE64" wineboot >/dev/null 2>&1 </dev/null 9>&- || true

# --- Direct3D's command thread ------------------------------------------------
# Wine's Direct3D 9 by default queues its work for a thread of its own and
# waits for that thread by spinning, while the thread itself spins when it
# runs dry. On cores shared with other busy programs the spinning threads
# take the time the working ones need: two copies of one running-game check
# side by side on two cores took 216 s each with the thread and 13 s each
# without it (alone, 12 s either way). Off unless RZ_WINE_CSMT=1; the
# setting is the prefix's, so it is written on every run.
"$WINE64" reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d "${RZ_WINE_CSMT:-0}" /f \
  >/dev/null 2>&1 </dev/null 9>&- || rz_log "could not set Direct3D's command thread in $WINEPREFIX"

# --- crashed programs ---------------------------------------------------------
# On an unhandled exception Wine starts the debugger the prefix's AeDebug key
# names (winedbg), which holds the crashed program until CTest's time-out. The
# key names a command that only says so on stderr instead: no debugger
# attaches, so the program ends at once with a failure status (the exception
# code's low byte, 5 for an access violation). Written on every run, as
# prefixes made before this setting stay in use.
"$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
  /d 'cmd.exe /c echo wine-run.sh: process %ld ended on an unhandled exception (no debugger waits) 1>&2' /f \
  >/dev/null 2>&1 </dev/null 9>&- || rz_log "could not keep Wine's debugger from crashed programs in $WINEPREFIX"

# The command runs without address-space randomisation (inherited by every
# program it starts): now and then the kernel places something where Wine
# must map its shared user data, and that program then ends before its first
# line ("failed to map the shared user data: c0000018").
set +e
setarch "$(uname -m)" -R "$@" 9>&-
status=$?
set -e
exit "$status"
