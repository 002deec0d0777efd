#!/usr/bin/env bash
# The project's test command: installs what is missing, builds win64 and
# runs its tests under Wine while, beside them at the lowest priority, host
# is built and its tests run natively, then win32 and tsan are built; then
# the threaded tests run under ThreadSanitizer (win32 builds the libraries
# and programs only: 32-bit programs cannot run here), then the game itself
# once under Wine (scripts/play.sh --check).
# All test runs happen even when something before them failed, so one log
# shows everything; the exit status is non-zero if any step failed. The line
# before the last sums the GoogleTest cases of all runs ("cases: N passed,
# N failed"); the last line sums the test programs as "N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$REPO_ROOT" || exit 1

status=0
# lap: seconds since the previous lap, in $LAP.
step_start=$SECONDS
lap() { LAP="$((SECONDS - step_start)) s"; step_start=$SECONDS; }

rz_log "dependencies"
if ! bash scripts/deps.sh; then
  rz_log "scripts/deps.sh FAILED"
  echo "0 passed, 0 failed"
  exit 1
fi
lap; rz_log "dependencies ready ($LAP)"

mkdir -p "$BUILD_ROOT"
# Each test run adds a line "programs-passed programs-failed cases-passed
# cases-failed" here, from this shell or from the one working beside it.
counts=$BUILD_ROOT/test-counts
: >"$counts"

# The GoogleTest cases in a CTest log of every program's output: "P F", the
# cases that passed and those that failed. A case that started and did not
# end (its program crashed or timed out) counts as failed; skipped cases
# count as neither.
count_cases() {
  tr -d '\r' <"$1" | awk '
    /^\[ RUN      \] /                          { ran++ }
    /^\[       OK \] .* \([0-9]+ ms\)$/         { ok++ }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/         { skipped++ }
    END { print ok + 0, ran - ok - skipped }'
}

# Builds $1 (-k 0: every target that can be built, so one run reports all
# errors); false when the build failed. $2, when given, says where it ran.
build() {
  local name=$1 where=${2:-} start=$SECONDS
  if bash scripts/build.sh "$name" -- -k 0; then
    rz_log "build $name done ($((SECONDS - start)) s$where)"
  else
    rz_log "build $name FAILED ($((SECONDS - start)) s$where)"
    return 1
  fi
}

# Runs CTest in build $1 (through the command prefix in the remaining
# arguments), echoing its output and adding its counts (programs and
# GoogleTest cases) to the counts file; false when a test failed or the
# build is not configured.
run_ctest() {
  local name=$1; shift
  local dir=$BUILD_ROOT/$name log=$BUILD_ROOT/$name.ctest.log start=$SECONDS
  local only=()
  if [ "$name" = tsan ]; then
    only=(-R "^($(IFS='|'; echo "${RZ_TSAN_TESTS[*]}"))\$")
  fi
  if [ ! -f "$dir/CTestTestfile.cmake" ]; then
    rz_log "$name tests not run: $dir is not configured"
    return 1
  fi
  rz_log "$name tests"
  "$@" ctest --test-dir "$dir" "${only[@]}" --output-on-failure -j "$JOBS" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line total=0 bad=0
  line=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  if [ -n "$line" ]; then
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  fi
  # CTest keeps every program's whole output in LastTest.log.
  local case_ok=0 case_bad=0 full=$dir/Testing/Temporary/LastTest.log
  if [ -f "$full" ]; then
    read -r case_ok case_bad < <(count_cases "$full")
  fi
  echo "$((total - bad)) $bad $case_ok $case_bad" >>"$counts"
  rz_log "$name: $((total - bad)) passed, $bad failed; cases $case_ok passed, $case_bad failed ($((SECONDS - start)) s)"
  [ "$rc" = 0 ]
}

build win64 || status=1
lap

# Beside the win64 tests, at the lowest priority of processor and disk:
# host is built and its tests run, then win32 and tsan are built. Most
# checks of the running game run alone and keep about one of two cores
# busy; the work beside them takes what they leave idle. What it prints
# waits in a log of its own until the win64 tests are over.
beside_log=$BUILD_ROOT/beside-tests.log
(
  # The lowest priority for this shell, so for all it starts.
  renice -n 19 -p "$BASHPID" >/dev/null 2>&1 || true
  ionice -c 3 -p "$BASHPID" >/dev/null 2>&1 || true
  rc=0
  if build host ", beside the win64 tests"; then
    run_ctest host || rc=1
  else
    rc=1
    run_ctest host || true  # what was built still runs
  fi
  build win32 ", beside the win64 tests" || rc=1
  build tsan ", beside the win64 tests" || rc=1
  exit $rc
) >"$beside_log" 2>&1 </dev/null &
beside_pid=$!

run_ctest win64 bash scripts/wine-run.sh || status=1
lap; rz_log "win64 tests over ($LAP)"
wait "$beside_pid" || status=1
cat "$beside_log"
lap; rz_log "host, win32 and tsan finished ($LAP after the win64 tests)"
run_ctest tsan || status=1
lap

passed=0
failed=0
cases_passed=0
cases_failed=0
while read -r p f cp cf; do
  passed=$((passed + p)); failed=$((failed + f))
  cases_passed=$((cases_passed + cp)); cases_failed=$((cases_failed + cf))
done <"$counts"

# The game itself, as scripts/play.sh runs it: it must show a picture that is
# not one flat colour and end cleanly when its window is closed. Counted as
# one test.
rz_log "game run (scripts/play.sh --check)"
if bash scripts/play.sh --check; then
  passed=$((passed + 1))
  lap; rz_log "game run: passed ($LAP)"
else
  failed=$((failed + 1))
  status=1
  lap; rz_log "game run: FAILED ($LAP); screenshot $BUILD_ROOT/play.png, log $BUILD_ROOT/play.log"
fi

echo "cases: $cases_passed passed, $cases_failed failed"
echo "$passed passed, $failed failed"
exit $status
