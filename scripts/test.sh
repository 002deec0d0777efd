#!/usr/bin/env bash
# The project's test command: installs what is missing, builds host and
# win64, runs the host tests natively and the win64 tests under Wine while
# win32 and tsan build beside them, then the threaded tests under
# ThreadSanitizer (win32 builds the libraries and programs only: 32-bit
# programs cannot run here), then runs the game itself once under Wine
# (scripts/play.sh --check).
# All test runs happen even when something before them failed, so one log
# shows everything; the exit status is non-zero if any step failed. The line
# before the last sums the GoogleTest cases of all runs ("cases: N passed,
# N failed"); the last line sums the test programs as "N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$REPO_ROOT" || exit 1

status=0
passed=0
failed=0
cases_passed=0
cases_failed=0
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

for name in host win64; do
  # -k 0: build every target that can be built, so one run reports all errors.
  if bash scripts/build.sh "$name" -- -k 0; then
    lap; rz_log "build $name done ($LAP)"
  else
    lap; rz_log "build $name FAILED ($LAP)"
    status=1
  fi
done

# win32 and tsan compile while the host and win64 tests run, at the lowest
# priority: most checks of the running game run alone and keep about one of
# two cores busy, and the compiles take what the tests leave idle. What the
# two builds print waits in a log of its own until the tests are over.
later_log=$BUILD_ROOT/later-builds.log
mkdir -p "$BUILD_ROOT"
(
  rc=0
  for name in win32 tsan; do
    start=$SECONDS
    if nice -n 19 bash scripts/build.sh "$name" -- -k 0; then
      rz_log "build $name done ($((SECONDS - start)) s, beside the tests)"
    else
      rz_log "build $name FAILED ($((SECONDS - start)) s, beside the tests)"
      rc=1
    fi
  done
  exit $rc
) >"$later_log" 2>&1 &
later_pid=$!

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

# Runs CTest in build $1 (through the command prefix in the remaining
# arguments), echoing its output and adding its counts (programs and
# GoogleTest cases) to the totals.
run_ctest() {
  local name=$1; shift
  local dir=$BUILD_ROOT/$name log=$BUILD_ROOT/$name.ctest.log
  local only=()
  if [ "$name" = tsan ]; then
    only=(-R "^($(IFS='|'; echo "${RZ_TSAN_TESTS[*]}"))\$")
  fi
  if [ ! -f "$dir/CTestTestfile.cmake" ]; then
    rz_log "$name tests not run: $dir is not configured"
    status=1
    return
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
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  # CTest keeps every program's whole output in LastTest.log.
  local case_ok=0 case_bad=0 full=$dir/Testing/Temporary/LastTest.log
  if [ -f "$full" ]; then
    read -r case_ok case_bad < <(count_cases "$full")
  fi
  cases_passed=$((cases_passed + case_ok))
  cases_failed=$((cases_failed + case_bad))
  lap; rz_log "$name: $((total - bad)) passed, $bad failed; cases $case_ok passed, $case_bad failed ($LAP)"
  if [ "$rc" != 0 ]; then status=1; fi
}

run_ctest host
run_ctest win64 bash scripts/wine-run.sh
wait "$later_pid" || status=1
cat "$later_log"
lap; rz_log "win32 and tsan builds finished ($LAP after the win64 tests)"
run_ctest tsan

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
