#!/usr/bin/env bash
# The demo of scripts/demo-screenshots.sh on the display DISPLAY names (a
# private Xvfb): the sample game, the simulated installation clicked
# through, a PNG of every page and the log's text in OUTPUT_FOLDER.
#
#   scripts/lib/demo-on-display.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."

program="$1"
out="$2"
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
