#!/usr/bin/env bash
# Shows the installer at work without a desktop: starts the built Linux
# program on a virtual display against a sample game (a Wine prefix with
# "The Sims 4" in it and a MOXI release, made in a temporary folder), clicks
# through a simulated installation as a user would, saves a PNG of every
# page and prints the installation log as text.
#
#   scripts/demo-screenshots.sh [OUTPUT_FOLDER]     (default build/demo-screenshots)
#
# MOXI_INSTALLER names the program (default build/linux/app/moxi-installer).
# Needs Xvfb, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

# A display of our own, unless the caller already runs on one we made.
if [ -z "${MOXI_DEMO_ON_XVFB:-}" ]; then
  MOXI_DEMO_ON_XVFB=1 exec scripts/with-xvfb.sh "$0" "$@"
fi

program="$(realpath "${MOXI_INSTALLER:-build/linux/app/moxi-installer}")"
out="$(realpath -m "${1:-build/demo-screenshots}")"
[ -x "$program" ] || { echo "demo-screenshots.sh: no program at $program (build it first)" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/*.png "$out/log.txt"

work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

scripts/make-sample-prefix.sh "$work/prefix" "$work/release" >/dev/null

source scripts/lib/click-through.sh

echo "Screenshots:"
cd "$work/release"
WINEPREFIX="$work/prefix" MOXI_DEMO_LOG_TEXT="$work/log.txt" "$program" --simulate &
program_pid=$!

click_through_simulated_install

await_program_end
cp "$work/log.txt" "$out/log.txt"
echo
echo "Installation log ($out/log.txt):"
cat "$out/log.txt"
