#!/usr/bin/env bash
# The test command's second chance for Wine tests
# (scripts/lib/ctest-rerun-start-deaths.sh), against small ctest trees of
# made-up tests: only a test that ended at its start with no output and
# Wine's status is run again, alone; a hang, a failed assertion, any other
# status, a run that left no results and a death beside another failure
# all end non-zero with nothing run again.
#   tests/testcommand/rerun-start-deaths-test.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
rerun="$root/scripts/lib/ctest-rerun-start-deaths.sh"
read -r -a statuses < <(sed -n 's/^START_DEATH_STATUSES=(\([0-9 ]*\))$/\1/p' "$rerun")
[ "${#statuses[@]}" -gt 0 ] || { echo "FAIL: no start-death status found in $rerun"; exit 1; }
death="${statuses[0]}"
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf -- "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A tree with the test Flaky (FIRST on its first run, SECOND on every later
# one: shell commands), the test Steady, which passes, and one that skips;
# Flaky and Steady count their runs in the tree.
make_tree() { # NAME FIRST SECOND [TIMEOUT]
  local tree="$work/$1"
  mkdir -p "$tree"
  cat >"$tree/flaky.sh" <<EOF
#!/bin/sh
first=\$([ -e "$tree/flaky.runs" ] || echo yes)
echo run >>"$tree/flaky.runs"
if [ -n "\$first" ]; then $2; else $3; fi
EOF
  cat >"$tree/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.21)
project(fake NONE)
enable_testing()
add_test(NAME Flaky COMMAND sh "$tree/flaky.sh")
set_tests_properties(Flaky PROPERTIES TIMEOUT ${4:-60})
add_test(NAME Steady COMMAND sh -c "echo run >>'$tree/steady.runs'")
add_test(NAME Skipped COMMAND sh -c "exit 77")
set_tests_properties(Skipped PROPERTIES SKIP_RETURN_CODE 77)
EOF
  cmake -S "$tree" -B "$tree/build" >/dev/null
}

runs() { cat "$work/$1/$2.runs" 2>/dev/null | wc -l; }

# Runs the script on a tree: the status it ends with.
run_rerun() { # NAME [COMMAND PREFIX...]
  local name="$1"
  shift
  local status=0
  "$rerun" "$work/$name/build" "$work/$name/notes" "$@" ctest --test-dir "$work/$name/build" -j 2 \
    >"$work/$name/out" 2>&1 || status=$?
  echo "$status"
}

expect_no_rerun() { # NAME WHY [COMMAND PREFIX...]
  local name="$1" why="$2"
  shift 2
  local status
  status="$(run_rerun "$name" "$@")"
  [ "$status" -ne 0 ] || fail "$name: ended with 0 ($why)"
  [ "$(runs "$name" flaky)" -le 1 ] || fail "$name: Flaky ran again ($why)"
  [ "$(runs "$name" steady)" -le 1 ] || fail "$name: Steady ran again ($why)"
  [ ! -s "$work/$name/notes" ] || fail "$name: notes written ($why)"
}

make_tree hang 'exec sleep 20' 'exit 0' 2
expect_no_rerun hang "a test ended by its time limit"

make_tree assertion "echo '[  FAILED  ] Suite.Case'; exit 1" 'exit 0'
expect_no_rerun assertion "a failed assertion"

make_tree words-and-status "echo 'wine: something'; exit $death" 'exit 0'
expect_no_rerun words-and-status "Wine's status with output"

make_tree other-status 'exit 3' 'exit 0'
expect_no_rerun other-status "no output, another status"

# The whole run ended by its own time limit before ctest wrote its results.
make_tree whole-run 'exec sleep 20' 'exit 0'
expect_no_rerun whole-run "the whole run ended by its time limit" timeout 3

make_tree beside-another "exit $death" 'exit 0'
cat >>"$work/beside-another/CMakeLists.txt" <<'EOF'
add_test(NAME Asserts COMMAND sh -c "echo '[  FAILED  ] A.B'; exit 1")
EOF
cmake -S "$work/beside-another" -B "$work/beside-another/build" >/dev/null
expect_no_rerun beside-another "a start death beside a failed assertion"

make_tree dies-twice "exit $death" "exit $death"
status="$(run_rerun dies-twice)"
[ "$status" -ne 0 ] || fail "dies-twice: ended with 0"
[ "$(runs dies-twice flaky)" -eq 2 ] || fail "dies-twice: Flaky ran $(runs dies-twice flaky) times, not 2"
[ "$(runs dies-twice steady)" -eq 1 ] || fail "dies-twice: Steady ran again"

# Wine's death, and then ctest finds one more test before it (a test
# program's list came out otherwise): the test of that number in the second
# run is another one, which does not stand for it.
make_tree renumbered "sed -i '1i add_test(Early \"true\")' '$work/renumbered/build/CTestTestfile.cmake'; exit $death" 'exit 0'
status="$(run_rerun renumbered)"
[ "$status" -ne 0 ] || fail "renumbered: ended with 0, Flaky not run again"

make_tree start-death "exit $death" 'exit 0'
status="$(run_rerun start-death)"
[ "$status" -eq 0 ] || { fail "start-death: ended with $status"; cat "$work/start-death/out"; }
[ "$(runs start-death flaky)" -eq 2 ] || fail "start-death: Flaky ran $(runs start-death flaky) times, not 2"
[ "$(runs start-death steady)" -eq 1 ] || fail "start-death: Steady ran again"
grep -qx "  Flaky (status $death)" "$work/start-death/notes" 2>/dev/null || fail "start-death: the notes do not name Flaky"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cases as expected"
