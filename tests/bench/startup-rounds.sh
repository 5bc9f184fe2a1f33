#!/usr/bin/env bash
# The measuring part of tests/bench/startup-bench.sh, inside its display and
# Wine session: ROUNDS starts of every program, the medians and the ratios.
#
#   tests/bench/startup-rounds.sh ROUNDS LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."

rounds="$1"
linux_build="$2"
windows_build="$3"

firstwindow="$(realpath "$linux_build/tests/firstwindow")"
wine_run="$(realpath scripts/lib/wine-run.sh)"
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
