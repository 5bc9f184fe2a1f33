#!/usr/bin/env bash
# The demo of scripts/demo-screenshots.sh on the display DISPLAY names (a
# private Xvfb): the sample game, the simulated installation clicked
# through, a PNG of every page and the log's text in OUTPUT_FOLDER.
#
#   scripts/lib/demo-on-display.sh PROGRAM OUTPUT_FOLDER
#
# The game lies where a player's Steam keeps it, in a sample home
# /home/player: Steam's prefix for the game
# (~/.local/share/Steam/steamapps/compatdata/1222670/pfx) and the unpacked
# release in ~/Downloads/MOXI. The program starts there without WINEPREFIX
# and finds the prefix itself, so the pages show the paths a player sees.
# The home is a folder of the demo's own, shown at /home/player only inside
# a mount namespace of the demo (a private /home), which ends with it:
# nothing of the machine's /home is touched. Where no mount namespace can be
# made (no root and no user namespaces), the home keeps its temporary path
# (/tmp/tmp.XXXXXXXXXX/home/player).
set -euo pipefail
self="$(realpath "$0")"
cd "$(dirname "$self")/../.."

program="$1"
out="$2"

player_home=/home/player

# Once, from outside: the same script again in a private mount namespace.
if [ -z "${MOXI_DEMO_HOME_MOUNTED:-}" ]; then
  if [ "$(id -u)" = 0 ]; then
    namespace=(unshare --mount --propagation private)
  else
    namespace=(unshare --mount --map-root-user --propagation private)
  fi
  if "${namespace[@]}" true 2>/dev/null; then
    MOXI_DEMO_HOME_MOUNTED=1 exec "${namespace[@]}" "$self" "$@"
  fi
  echo "demo-on-display.sh: no private mount namespace here; the sample home keeps its temporary path" >&2
  MOXI_DEMO_HOME_MOUNTED=0
fi

mkdir -p "$out"
rm -f "$out"/*.png "$out/log.txt"

work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

home="$work/home/player"
mkdir -p "$home"
if [ "$MOXI_DEMO_HOME_MOUNTED" = 1 ]; then
  # Only this namespace sees the private /home and the player in it.
  mount -t tmpfs -o mode=0755 demo-home /home
  mkdir "$player_home"
  mount --bind "$home" "$player_home"
  home="$player_home"
fi

steam_prefix="$home/.local/share/Steam/steamapps/compatdata/1222670/pfx"
release="$home/Downloads/MOXI"
scripts/make-sample-prefix.sh "$steam_prefix" "$release" >/dev/null

source scripts/lib/click-through.sh

echo "Screenshots:"
cd "$release"
env -u WINEPREFIX -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" MOXI_DEMO_LOG_TEXT="$work/log.txt" \
  "$program" --simulate &
program_pid=$!

click_through_simulated_install

await_program_end
cp "$work/log.txt" "$out/log.txt"
echo
echo "Installation log ($out/log.txt):"
cat "$out/log.txt"
