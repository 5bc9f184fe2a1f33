#!/usr/bin/env bash
# Shows the installer at work without a desktop: starts the built Linux
# program on a virtual display against a sample game (a Wine prefix with
# "The Sims 4" in it and a MOXI release, made in a temporary folder), clicks
# through a simulated installation as a user would, saves a PNG of every
# page and prints the installation log as text.
#
#   scripts/demo-screenshots.sh [OUTPUT_FOLDER]     (default build/demo-screenshots)
#   scripts/demo-screenshots.sh --docs
#       The same, then the pages the README shows (docs_pictures below) go
#       into docs/ as small PNGs (256 colours, no metadata).
#
# MOXI_INSTALLER names the program (default build/linux/app/moxi-installer).
# Needs Xvfb, xdotool and ImageMagick (scripts/lib/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

# The pages in docs/, as the README shows them.
docs_pictures=(1-whats-up 2-welcome 4-directories 6-installation-log)

docs=0
if [ "${1:-}" = --docs ]; then
  docs=1
  shift
fi
program="$(realpath -m "${MOXI_INSTALLER:-build/linux/app/moxi-installer}")"
out="$(realpath -m "${1:-build/demo-screenshots}")"
[ -x "$program" ] || { echo "demo-screenshots.sh: no program at $program (build it first)" >&2; exit 1; }

scripts/lib/with-xvfb.sh scripts/lib/demo-on-display.sh "$program" "$out"

if [ "$docs" = 1 ]; then
  mkdir -p docs
  echo
  echo "For the README:"
  for page in "${docs_pictures[@]}"; do
    convert "$out/$page.png" -strip -colors 256 "PNG8:docs/$page.png"
    echo "  docs/$page.png ($(stat -c %s "docs/$page.png") bytes)"
  done
fi
