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
# Needs Xvfb, xdotool and ImageMagick (scripts/lib/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

program="$(realpath -m "${MOXI_INSTALLER:-build/linux/app/moxi-installer}")"
out="$(realpath -m "${1:-build/demo-screenshots}")"
[ -x "$program" ] || { echo "demo-screenshots.sh: no program at $program (build it first)" >&2; exit 1; }

exec scripts/lib/with-xvfb.sh scripts/lib/demo-on-display.sh "$program" "$out"
