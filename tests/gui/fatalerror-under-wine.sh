#!/usr/bin/env bash
# The Windows build's answer to an error it cannot go on from, as a player
# meets it under Wine: the program's application (fatalerror_app.exe, whose
# drive scan raises the error that MOXI_TEST_THROW names) shows one box,
# and once it is answered the process ends with status 255. Memory that stays
# exhausted ("exhausted") gets a box with a fixed text; a delay-loaded
# function that Windows cannot provide ("missing_function", "missing_dll")
# gets the same box through the program's delay-load failure hook.
#   tests/gui/fatalerror-under-wine.sh path/to/fatalerror_app.exe
# Runs inside scripts/lib/wine-session.sh (a display and a Wine session).
set -euo pipefail

exe="$1"
wine_run="$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/wine-run.sh"
failures=0

window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}

for thrown in bad_alloc int exhausted missing_function missing_dll; do
  MOXI_TEST_THROW="$thrown" "$wine_run" "$exe" --mode uninstall </dev/null >/dev/null 2>&1 &
  pid=$!
  wizard=$(window "Uninstall Wizard")
  if [ -z "$wizard" ]; then
    echo "$thrown: no wizard"; kill "$pid" 2>/dev/null || true; wait "$pid" || true
    failures=$((failures + 1)); continue
  fi
  xdotool windowfocus --sync "$wizard" key Return   # Next: the folders are detected
  box=$(window "MOXI Installer Error")
  if [ -z "$box" ]; then
    echo "$thrown: no error box"; kill "$pid" 2>/dev/null || true; wait "$pid" || true
    failures=$((failures + 1)); continue
  fi
  xdotool windowfocus --sync "$box" key Return      # OK
  status=0
  timeout 30 tail --pid="$pid" -f /dev/null || true
  wait "$pid" || status=$?
  if [ "$status" -ne 255 ]; then
    echo "$thrown: ended with status $status, not 255"
    failures=$((failures + 1))
  else
    echo "$thrown: one box, then status 255"
  fi
done
exit "$failures"
