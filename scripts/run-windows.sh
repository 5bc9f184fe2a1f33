#!/usr/bin/env bash
# Builds the Windows exe (as scripts/test.sh does: cross-compiled against the
# cached static wxWidgets) and runs it under Wine in a private prefix,
# ${MOXI_WINEPREFIX:-/var/cache/moxi-installer/wineprefix-run}:
#
#   bash scripts/run-windows.sh [ARGS...]
#       On your desktop (DISPLAY set): the program with these arguments (for
#       example --simulate or --mode install), in the current folder, which
#       is where it looks for a MOXI release.
#
#   bash scripts/run-windows.sh --screenshots [FOLDER]
#       Headless (also the choice when DISPLAY is not set): a simulated
#       installation on a private Xvfb against a sample game put into the
#       prefix (registry value, game folder, Documents), clicked through as a
#       user would; a PNG of every page goes to FOLDER (default
#       build/windows-screenshots); the last one shows the log.
#
# MOXI_WINDOWS_BUILD names the build tree (default build/windows).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export MOXI_WINEPREFIX="${MOXI_WINEPREFIX:-/var/cache/moxi-installer/wineprefix-run}"
wine_run="$root/scripts/wine-run.sh"
build="$(realpath -m "${MOXI_WINDOWS_BUILD:-$root/build/windows}")"
exe="$build/app/moxi-installer.exe"

# --- inside the private display and Wine session: the headless run ---------
if [ "${1:-}" = --headless-inside-session ]; then
  out="$2"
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

  source "$root/scripts/lib/click-through.sh"

  echo "Screenshots:"
  # The log is in the last screenshot: the Windows program writes no log file.
  (cd "$release" && exec "$wine_run" "$exe" --simulate) &
  program_pid=$!

  click_through_simulated_install

  await_program_end
  exit 0
fi

# --- build --------------------------------------------------------------------
bash "$root/scripts/setup.sh" >&2
wx_prefix=$(bash "$root/scripts/build-wxmsw.sh" | tail -n 1)
cmake --fresh -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DMOXI_WXMSW_PREFIX="$wx_prefix" >&2
cmake --build "$build" -j "$(nproc)" --target moxi-installer moxi_probe >&2

# --- run ----------------------------------------------------------------------
if [ "${1:-}" = --screenshots ] || [ -z "${DISPLAY:-}" ]; then
  [ "${1:-}" = --screenshots ] && shift
  out="$(realpath -m "${1:-$root/build/windows-screenshots}")"
  exec "$root/scripts/with-xvfb.sh" "$root/scripts/wine-session.sh" "$0" --headless-inside-session "$out"
fi
exec "$wine_run" "$exe" "$@"
