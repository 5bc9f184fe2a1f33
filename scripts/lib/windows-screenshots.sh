#!/usr/bin/env bash
# The headless run of scripts/run-windows.sh, inside its private display and
# Wine session: a sample game put into the prefix (registry value, game
# folder, Documents), a simulated installation clicked through as a user
# would, a PNG of every page in OUTPUT_FOLDER; the sample game leaves the
# prefix again.
#
#   scripts/lib/windows-screenshots.sh BUILD_DIR OUTPUT_FOLDER
set -euo pipefail
lib="$(cd "$(dirname "$0")" && pwd)"
wine_run="$lib/wine-run.sh"
build="$1"
out="$2"
exe="$build/app/moxi-installer.exe"

mkdir -p "$out"
rm -f "$out"/*.png
work="$(mktemp -d)"
program_pid=""
prefix="$("$wine_run" --prefix)"
game="$prefix/drive_c/Games/The Sims 4"
documents="$(find "$prefix/drive_c/users" -mindepth 2 -maxdepth 2 -name Documents -not -path '*/Public/*' | head -n 1)"
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  # The sample game leaves the prefix again.
  "$wine_run" reg delete 'HKLM\SOFTWARE\Maxis\The Sims 4' /f >/dev/null 2>&1 || true
  rm -rf "$game" "$documents/Electronic Arts" "$work"
}
trap cleanup EXIT

# The sample game, as the game's own installer leaves it in the registry
# and on disk; the release: a real DLL (it is test-loaded) and the folders.
"$wine_run" reg add 'HKLM\SOFTWARE\Maxis\The Sims 4' /v 'Install Dir' /t REG_SZ \
  /d 'C:\Games\The Sims 4\' /f >/dev/null 2>&1
mkdir -p "$game/Game/Bin" "$documents/Electronic Arts/The Sims 4/Mods"
printf 'MZ' >"$game/Game/Bin/TS4_x64.exe"
release="$work/MOXI release"
mkdir -p "$release/MOXI" "$release/MOXI Mod"
cp "$build/tests/moxi_probe.dll" "$release/d3d11.dll"
printf '[moxi]\r\n' >"$release/MOXI/Settings.ini"
printf 'MZ' >"$release/MOXI/Sidecar.exe"
printf 'PK' >"$release/MOXI Mod/moxi.ts4script"

source "$lib/click-through.sh"

echo "Screenshots:"
# The log is in the last screenshot: the Windows program writes no log file.
(cd "$release" && exec "$wine_run" "$exe" --simulate) &
program_pid=$!

click_through_simulated_install

await_program_end
