#!/usr/bin/env bash
# Runs the sanitizer suite of an existing build (build/test, as scripts/test.sh runs it: ctest under
# Xvfb) several rounds in a row on two busy processors, as CI's machine is: every test and the busy
# loops beside them are held to two processors. It stops at the first round with a failing test
# or a sanitizer report (also one a passing test's child printed) and names the tests and the log.
#
#   scripts/test-rounds.sh [-n ROUNDS] [--full-stacks] [ctest arguments...]
#
# ROUNDS defaults to 10; ctest arguments narrow the suite (for example -R 'tst_WeekSchedule|tst_CTessel').
# --full-stacks has AddressSanitizer unwind every allocation slowly and deep
# (fast_unwind_on_malloc=0:malloc_context_size=40), so that a leak report names its owner through the
# system's libraries, which are built without frame pointers; the tests take several times longer,
# and each test's time limit, and QtTest's limit for each test function, is three times its own
# (VISTREL_TEST_TIMEOUT_SCALE gives another factor).
# ASAN_OPTIONS of the caller's environment reach the tests as well and take precedence over the
# build's own.
# VISTREL_TEST_BUILD names another build folder, VISTREL_JOBS the tests run at once (default 2, one a
# processor), VISTREL_BUSY the busy loops (default 2) and VISTREL_CPUS the two processors (default 0,1).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [-n ROUNDS] [--full-stacks] [ctest arguments...]" >&2
  exit 2
}
rounds=10
full_stacks=false
while [ $# -gt 0 ]; do
  case "$1" in
  -n)
    [ $# -ge 2 ] || usage
    rounds=$2
    shift 2
    ;;
  --full-stacks)
    full_stacks=true
    shift
    ;;
  *) break ;;
  esac
done
case "$rounds" in
'' | *[!0-9]*) usage ;;
esac
if $full_stacks; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0:malloc_context_size=40"
  export VISTREL_TEST_TIMEOUT_SCALE=${VISTREL_TEST_TIMEOUT_SCALE:-3}
fi
case "${VISTREL_TEST_TIMEOUT_SCALE:-1}" in
'' | 0* | *[!0-9]*)
  echo "VISTREL_TEST_TIMEOUT_SCALE is a whole factor of 1 or more" >&2
  exit 2
  ;;
esac
timeout=$((600 * ${VISTREL_TEST_TIMEOUT_SCALE:-1}))
build=${VISTREL_TEST_BUILD:-build/test}
jobs=${VISTREL_JOBS:-2}
busy=${VISTREL_BUSY:-2}
cpus=${VISTREL_CPUS:-0,1}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "$build is not built: run scripts/test.sh (or build it) first." >&2
  exit 2
fi
build=$(cd "$build" && pwd)

loops=()
stop_loops() {
  for pid in "${loops[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_loops EXIT
for ((i = 0; i < busy; ++i)); do
  taskset -c "$cpus" bash -c 'while :; do :; done' &
  loops+=($!)
done

# The names of the tests whose output in ctest's full log holds a sanitizer report.
reported_tests() {
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
       /ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer/ { if (name != "") print name }' \
    "$build/Testing/Temporary/LastTest.log" | sort -u
}

for ((round = 1; round <= rounds; ++round)); do
  log=$build/test-rounds-$round.log
  status=0
  (cd "$build" && taskset -c "$cpus" xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --output-on-failure -j "$jobs" --timeout "$timeout" "$@") >"$log" 2>&1 || status=$?
  reported=$(reported_tests)
  failed=$(sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) .*/\1/p' "$log" | sort -u)
  if [ "$status" -ne 0 ] || [ -n "$reported" ]; then
    echo "round $round of $rounds: FAILED (ctest status $status)"
    [ -z "$failed" ] || printf 'failed: %s\n' $failed
    [ -z "$reported" ] || printf 'sanitizer report in: %s\n' $reported
    echo "log: $log (every test's output: $build/Testing/Temporary/LastTest.log)"
    exit 1
  fi
  if grep -q '^No tests were found' "$log"; then
    echo "no test matches: $*" >&2
    exit 2
  fi
  echo "round $round of $rounds: passed ($(grep -o 'tests passed.*' "$log"))"
  rm -f "$log"
done
echo "all $rounds rounds passed"
