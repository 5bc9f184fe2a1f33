#!/usr/bin/env bash
# Start-up benchmark: how long the installer takes until its first wizard
# page is on the screen, against a minimal wxWidgets wizard built the same
# way (tests/bench/minimal_wizard.cpp), measured side by side in one run:
# the Windows exes under Wine (one Wine session, as the tests use it) and
# the Linux programs. Prints the median of each and the ratios (goal: the
# installer within 1.5 times the minimal wizard).
#
#   tests/bench/startup-bench.sh [ROUNDS]          (default 7)
#
# MOXI_LINUX_BUILD and MOXI_WINDOWS_BUILD name the two build trees (default
# build/linux and build/windows, as scripts/test.sh leaves them); the
# targets the benchmark needs are built first. Each round starts every
# program once, taking turns, so that a slow moment hits all alike.
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds="${1:-7}"
linux_build="${MOXI_LINUX_BUILD:-build/linux}"
windows_build="${MOXI_WINDOWS_BUILD:-build/windows}"

for build in "$linux_build" "$windows_build"; do
  [ -f "$build/CMakeCache.txt" ] ||
    { echo "startup-bench.sh: no build tree in $build (run scripts/test.sh first)" >&2; exit 1; }
done
cmake --build "$linux_build" --target moxi-installer minimal_wizard firstwindow >&2
cmake --build "$windows_build" --target moxi-installer minimal_wizard >&2
# The rounds run inside a display and a Wine session of their own.
exec scripts/lib/with-xvfb.sh scripts/lib/wine-session.sh \
  tests/bench/startup-rounds.sh "$rounds" "$linux_build" "$windows_build"

