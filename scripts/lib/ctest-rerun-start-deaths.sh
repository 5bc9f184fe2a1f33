#!/usr/bin/env bash
# Runs a ctest command and then, once more and alone, only the tests whose
# process Wine ended at its very start: no output at all and an exit status
# of START_DEATH_STATUSES below. Any other failure (an assertion, a crash,
# a hang ended by the time limit, a race that fails only beside other
# tests, a run that ended before ctest wrote its results) is not run again
# and ends this script with ctest's status.
#
#   ctest-rerun-start-deaths.sh BUILD_DIR NOTES_FILE COMMAND...
#
# COMMAND ends with the ctest command line for BUILD_DIR (with any wrapper
# in front: timeout, with-xvfb.sh, wine-session.sh); this script adds
# `-T Test`, whose results (Testing/<tag>/Test.xml) keep each test's exit
# status and output apart. A test that passed only when run again is
# named in NOTES_FILE.
set -uo pipefail

# The exit statuses of a Wine process whose loader gives up before the
# program's main: Wine ends it with the NTSTATUS of the failure, of which
# Unix keeps the low byte, and says why only on its err channel, which the
# tests run without (scripts/lib/wine-run.sh; MOXI_WINEDEBUG=-all,err+module
# shows "err:module:LdrInitializeThunk ..."). 53: STATUS_DLL_NOT_FOUND
# (0xC0000135), a DLL of the program's imports not loaded; 66:
# STATUS_DLL_INIT_FAILED (0xC0000142), a DLL's initialization failed.
START_DEATH_STATUSES=(53 66)

build="$1"
notes="$2"
shift 2
lib="$(cd "$(dirname "$0")" && pwd)"

# No earlier run's results may stand for this one's.
rm -f -- "$build/Testing/TAG" "$build"/Testing/Temporary/LastTest*.log
find "$build/Testing" -mindepth 1 -maxdepth 1 -type d -name '[0-9]*-[0-9]*' -exec rm -rf -- {} + 2>/dev/null

"$@" -T Test --no-compress-output
status=$?
[ "$status" -ne 0 ] || exit 0

if ! outcomes="$(python3 "$lib/ctest-outcomes.py" "$build" "${START_DEATH_STATUSES[@]}")" || [ -z "$outcomes" ]; then
  echo "ctest-rerun-start-deaths.sh: the run left no results of its tests: nothing is run again" >&2
  exit "$status"
fi
others="$(grep -v -P '^[0-9]+\tstart-death\t' <<<"$outcomes")"
if [ -n "$others" ]; then
  [ "$(wc -l <<<"$outcomes")" -eq "$(wc -l <<<"$others")" ] ||
    echo "ctest-rerun-start-deaths.sh: other tests failed too: none is run again" >&2
  exit "$status"
fi

numbers="$(cut -f1 <<<"$outcomes" | paste -sd,)"
names="$(awk -F '\t' '{ print $3 " (status " $4 ")" }' <<<"$outcomes")"
printf 'ctest-rerun-start-deaths.sh: ended by Wine at their start, run once more alone:\n%s\n' "$names" >&2
"$@" -T Test --no-compress-output -j 1 -I "0,0,0,$numbers"
status=$?
[ "$status" -eq 0 ] || exit "$status"
# Each of them ran and passed: ctest numbers the tests it finds at its
# start, and a second run that found other tests would have run others.
passed="$(python3 "$lib/ctest-outcomes.py" --passed "$build")"
while IFS= read -r name; do
  if ! grep -qxF -- "$name" <<<"$passed"; then
    echo "ctest-rerun-start-deaths.sh: $name did not run again" >&2
    exit 1
  fi
done < <(cut -f3 <<<"$outcomes")
printf '%s: ended at their start with no output, passed when run again alone:\n%s\n' "$build" "$names" |
  sed '2,$s/^/  /' >>"$notes"
