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

# Inside our own display and Wine session (re-entered through them).
if [ -z "${MOXI_STARTUP_BENCH_INSIDE:-}" ]; then
  for build in "$linux_build" "$windows_build"; do
    [ -f "$build/CMakeCache.txt" ] ||
      { echo "startup-bench.sh: no build tree in $build (run scripts/test.sh first)" >&2; exit 1; }
  done
  cmake --build "$linux_build" --target moxi-installer minimal_wizard firstwindow >&2
  cmake --build "$windows_build" --target moxi-installer minimal_wizard >&2
  MOXI_STARTUP_BENCH_INSIDE=1 exec scripts/with-xvfb.sh scripts/wine-session.sh "$0" "$@"
fi

firstwindow="$(realpath "$linux_build/tests/firstwindow")"
wine_run="$(realpath scripts/wine-run.sh)"
linux_product="$(realpath "$linux_build/app/moxi-installer")"
linux_minimal="$(realpath "$linux_build/tests/minimal_wizard")"
windows_product="$(realpath "$windows_build/app/moxi-installer.exe")"
windows_minimal="$(realpath "$windows_build/tests/minimal_wizard.exe")"

# The programs start in an empty folder: nothing of the work tree is a
# MOXI release.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

names=(linux_product linux_minimal windows_product windows_minimal)
declare -A title=(
  [linux_product]="MOXI Install Wizard" [windows_product]="MOXI Install Wizard"
  [linux_minimal]="Minimal Wizard" [windows_minimal]="Minimal Wizard"
)
declare -A command=(
  [linux_product]="$linux_product --mode install"
  [linux_minimal]="$linux_minimal"
  [windows_product]="$wine_run $windows_product --mode install"
  [windows_minimal]="$wine_run $windows_minimal"
)
declare -A times=()

# One start of each before measuring: file caches, Wine's first window.
for name in "${names[@]}"; do
  # shellcheck disable=SC2086 # the commands are word lists
  "$firstwindow" "${title[$name]}" ${command[$name]} >/dev/null
done

for ((round = 1; round <= rounds; round++)); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    ms="$("$firstwindow" "${title[$name]}" ${command[$name]})"
    times[$name]+="$ms "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Start-up until the first wizard page is mapped, median of $rounds rounds (ms):"
declare -A med=()
for name in "${names[@]}"; do
  med[$name]="$(median <<<"${times[$name]}")"
  printf '  %-16s %6s   (all: %s)\n' "$name" "${med[$name]}" "${times[$name]% }"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "Ratio installer / minimal wizard (goal: at most 1.5):"
echo "  Windows exe under Wine: $(ratio "${med[windows_product]}" "${med[windows_minimal]}")"
echo "  Linux build:            $(ratio "${med[linux_product]}" "${med[linux_minimal]}")"
