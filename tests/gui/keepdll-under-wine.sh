#!/usr/bin/env bash
# The wizard exe under Wine, clicked through as a player would: another
# program's d3d11.dll (the prefix's own dxgi.dll, a real PE file) in the
# game's Game\Bin outlives an uninstallation without MOXI, is kept while MOXI
# is installed, and is d3d11.dll again, byte for byte, after the
# uninstallation and after a second one.
#   tests/gui/keepdll-under-wine.sh path/to/moxi-installer.exe path/to/moxi_probe.dll
# Runs inside scripts/lib/wine-session.sh (a display and a Wine session). It
# changes the prefix's game registry value and the user's "Electronic Arts"
# documents folder, and puts both back to nothing at its end.
set -euo pipefail

exe="$(realpath "$1")"
probe_dll="$(realpath "$2")"
wine_run="$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/wine-run.sh"
prefix="$("$wine_run" --prefix)"
work="$(mktemp -d)"
game_key='HKLM\SOFTWARE\Maxis\The Sims 4'

wine_quiet() { "$wine_run" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# The prefix user's Documents, as Windows names it and as a Linux path.
documents_dos="$(wine_quiet cmd /c 'echo %USERPROFILE%\Documents')"
documents="$(wine_quiet winepath -u "$documents_dos")"
documents="${documents%/}"
electronic_arts="$documents/Electronic Arts"

cleanup() {
  wine_quiet reg delete "$game_key" /f /reg:64 >/dev/null || true
  rm -rf -- "$electronic_arts" "$work"
}
trap cleanup EXIT

game="$work/Games/The Sims 4"
bin="$game/Game/Bin"
release="$work/MOXI release"
other_dll="$prefix/drive_c/windows/system32/dxgi.dll"
mkdir -p "$bin" "$release/MOXI" "$release/MOXI Mod"
printf 'MZ' >"$bin/TS4_x64.exe"
cp "$other_dll" "$bin/d3d11.dll"
cp "$probe_dll" "$release/d3d11.dll"
printf '[moxi]\n' >"$release/MOXI/Settings.ini"
printf 'PK' >"$release/MOXI Mod/moxi.ts4script"
rm -rf -- "$electronic_arts"
mkdir -p "$electronic_arts/The Sims 4/Mods"
wine_quiet reg add "$game_key" /v "Install Dir" /t REG_SZ /d "$(wine_quiet winepath -w "$game")" /f /reg:64 >/dev/null

window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}

# Starts the wizard in the release folder, presses Return on each window
# named ("title:presses" pairs), then waits for the program's end.
run_wizard() {
  local mode="$1"
  shift
  (cd "$release" && exec "$wine_run" "$exe" --mode "$mode" </dev/null >/dev/null 2>&1) &
  local pid=$! step title presses id status=0
  for step in "$@"; do
    title="${step%:*}"
    presses="${step##*:}"
    id="$(window "$title")"
    if [ -z "$id" ]; then
      echo "$mode: no window \"$title\""
      kill "$pid" 2>/dev/null || true
      wait "$pid" || true
      return 1
    fi
    for _ in $(seq "$presses"); do
      xdotool windowfocus --sync "$id" key Return
      sleep 0.5
    done
  done
  timeout 60 tail --pid="$pid" -f /dev/null || true
  wait "$pid" || status=$?
  if [ "$status" -ne 255 ]; then
    echo "$mode: ended with status $status, not 255"
    return 1
  fi
}

failures=0
expect_same() {
  if cmp -s "$1" "$2"; then
    echo "ok: $3"
  else
    echo "FAILED: $3"
    failures=$((failures + 1))
  fi
}

# Nothing of MOXI there: the uninstallation leaves the other program's DLL
# and ends in its error box (nothing to remove). Next past the welcome and
# the folders; Yes; OK; Finish.
run_wizard uninstall "Uninstall Wizard:2" "Ready to Uninstall:1" "Uninstaller Error:1" "Uninstall Wizard:1" ||
  failures=$((failures + 1))
expect_same "$bin/d3d11.dll" "$other_dll" "an uninstallation without MOXI leaves the other program's DLL"

# Next past the welcome, the licence and the folders; Yes; Finish.
run_wizard install "MOXI Install Wizard:3" "Continue Installation:1" "MOXI Install Wizard:1" ||
  failures=$((failures + 1))
expect_same "$bin/d3d11.dll.before-moxi" "$other_dll" "the other program's DLL is kept"
expect_same "$bin/d3d11.dll" "$probe_dll" "MOXI's DLL is in its place"

# Next past the welcome and the folders; Yes; Finish.
run_wizard uninstall "Uninstall Wizard:2" "Ready to Uninstall:1" "Uninstall Wizard:1" ||
  failures=$((failures + 1))
expect_same "$bin/d3d11.dll" "$other_dll" "the other program's DLL is d3d11.dll again"
if [ -e "$bin/d3d11.dll.before-moxi" ]; then
  echo "FAILED: the kept name is still there"
  failures=$((failures + 1))
fi

# Run again: the DLL given back is not MOXI's.
run_wizard uninstall "Uninstall Wizard:2" "Ready to Uninstall:1" "Uninstaller Error:1" "Uninstall Wizard:1" ||
  failures=$((failures + 1))
expect_same "$bin/d3d11.dll" "$other_dll" "a second uninstallation leaves the DLL it gave back"
exit "$failures"
