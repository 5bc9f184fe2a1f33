#!/usr/bin/env bash
# Sets up the machine, builds the native program and starts it. Arguments are
# passed to the program (for example --simulate or --mode install).
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY, or an X display that
# cannot be opened) it runs the headless demo instead: a simulated
# installation against a sample game on a private virtual display, a PNG of
# every page in build/demo-screenshots (scripts/demo-screenshots.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/presets.sh

bash scripts/lib/setup.sh >&2
configure_preset linux >&2
cmake --build --preset linux -j "$(nproc)" --target moxi-installer >&2

# Why there is no display to show the program on; empty when there is one.
missing_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    return 0
  fi
  if [ -z "${DISPLAY:-}" ]; then
    echo "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
  elif ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "the display DISPLAY=$DISPLAY cannot be opened"
  fi
}

reason="$(missing_display)"
if [ -z "$reason" ]; then
  exec build/linux/app/moxi-installer "$@"
fi

out="$PWD/build/demo-screenshots"
echo "run.sh: $reason; running the headless demo instead: a simulated installation against a sample game." >&2
if [ $# -gt 0 ]; then
  echo "run.sh: the demo takes no arguments; ignored: $*" >&2
fi
# A display of the demo's own, not the one that cannot be opened.
env -u DISPLAY MOXI_INSTALLER=build/linux/app/moxi-installer \
  scripts/demo-screenshots.sh "$out"
echo
echo "The screenshots of every page and the log's text are in $out:"
ls -1 "$out"
