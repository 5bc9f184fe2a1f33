#!/usr/bin/env bash
# moxi-installer-cli.exe under Wine, killed with SIGKILL part way through
# `install --yes` at a few points: once its journal is on disk, once the
# DLL is in the game, part way through the data folder, and once the mod's
# folder is there. Each time the next `install --yes` says that it puts the
# interrupted installation right, ends with 0 and leaves the game and the
# documents exactly as a clean installation does; `uninstall --yes` then
# leaves no MOXI file, no set-aside or hidden file and no journal.
#   tests/cli/killed-under-wine.sh path/to/moxi-installer-cli.exe path/to/moxi_probe.dll
# Runs inside scripts/lib/wine-session.sh. It changes the prefix's game
# registry value and the user's "Electronic Arts" documents folder, and puts
# both back to nothing at its end.
set -euo pipefail

exe="$(realpath "$1")"
probe_dll="$(realpath "$2")"
wine_run="$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/wine-run.sh"
work="$(mktemp -d)"
game_key='HKLM\SOFTWARE\Maxis\The Sims 4'
data_files=300

wine_quiet() { "$wine_run" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

unix_folder() {
  local folder
  folder="$(wine_quiet winepath -u "$(wine_quiet cmd /c "echo $1")")"
  printf '%s\n' "${folder%/}"
}
documents="$(unix_folder '%USERPROFILE%\Documents')"
local_app_data="$(unix_folder '%LOCALAPPDATA%')"
electronic_arts="$documents/Electronic Arts"
docs="$electronic_arts/The Sims 4"
game="$work/Games/The Sims 4"
bin="$game/Game/Bin"
release="$work/MOXI release"

# The installation this script started and may have to kill: only that
# process, never another run's (a concurrent test's, a player's).
started=""
cleanup() {
  [ -z "$started" ] || kill -KILL "$started" 2>/dev/null || true
  wine_quiet reg delete "$game_key" /f /reg:64 >/dev/null || true
  rm -rf -- "$electronic_arts" "$work"
}
trap cleanup EXIT

journal_there() {
  compgen -G "$local_app_data/MOXI Installer*/installation.journal" >/dev/null
}

# A game without MOXI, and a release large enough that an installation
# under Wine takes a moment.
make_machine() {
  rm -rf -- "$game" "$release" "$electronic_arts"
  mkdir -p "$bin" "$release/MOXI/Data" "$release/MOXI Mod/Scripts" "$docs/Mods"
  printf 'MZ' >"$bin/TS4_x64.exe"
  cp "$probe_dll" "$release/d3d11.dll"
  printf '[moxi]\n' >"$release/MOXI/Settings.ini"
  for i in $(seq "$data_files"); do printf 'data %s\n' "$i" >"$release/MOXI/Data/f$i.dat"; done
  for i in $(seq 50); do printf 'script %s\n' "$i" >"$release/MOXI Mod/Scripts/s$i.py"; done
  printf 'PK' >"$release/MOXI Mod/moxi.ts4script"
}

# What the game and the documents hold: every entry, and each file's bytes.
snapshot() {
  local root
  for root in "$game" "$docs"; do
    (cd "$root" && find . -printf '%y %p\n' | LC_ALL=C sort &&
      find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
  done
}

run_cli() {
  local status=0
  (cd "$release" && "$wine_run" "$exe" "$@" </dev/null >"$work/out" 2>&1) || status=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
  return "$status"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

wine_quiet reg add "$game_key" /v "Install Dir" /t REG_SZ /d "$(wine_quiet winepath -w "$game")" /f /reg:64 >/dev/null
rm -rf -- "$local_app_data"/MOXI\ Installer*/installation.journal

make_machine
run_cli install --yes || { cat "$work/out.txt"; echo "FAIL: the clean installation"; exit 1; }
clean="$(snapshot)"
run_cli uninstall --yes || { cat "$work/out.txt"; echo "FAIL: the clean uninstallation"; exit 1; }

# Waits (at most a minute) until the point is reached; false when the
# installation ended first.
reached() {
  local point="$1" pid="$2" deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
    case "$point" in
      journal) journal_there && return 0 ;;
      dll) [ -e "$bin/d3d11.dll" ] && return 0 ;;
      data) [ "$(find "$docs/MOXI/Data" -maxdepth 1 -type f 2>/dev/null | wc -l)" -ge $((data_files / 3)) ] &&
        return 0 ;;
      mod) [ -d "$docs/Mods/MOXI Mod" ] && return 0 ;;
    esac
  done
  return 1
}

killed=0
for point in journal dll data mod; do
  make_machine
  # exec all the way: the shell, wine-run.sh and Wine's loader become the
  # program's own process, so its id is the one to kill.
  (cd "$release" && exec "$wine_run" "$exe" install --yes </dev/null >/dev/null 2>&1) &
  started=$!
  if reached "$point" "$started"; then
    kill -KILL "$started" 2>/dev/null || true
  fi
  wait "$started" 2>/dev/null || true
  started=""
  if ! journal_there; then
    echo "$point: the installation ended before the kill"
    continue
  fi
  killed=$((killed + 1))

  if ! run_cli install --yes; then
    fail "$point: the next install --yes did not end with 0"
    cat "$work/out.txt"
    continue
  fi
  grep -q 'An earlier installation of MOXI was interrupted. Putting back what it changed' "$work/out.txt" ||
    fail "$point: the next install --yes does not say that it puts the interrupted one right"
  if [ "$(snapshot)" != "$clean" ]; then
    fail "$point: the game and documents differ from a clean installation"
    diff <(printf '%s\n' "$clean") <(snapshot) | head -20 || true
  fi
  run_cli uninstall --yes || fail "$point: uninstall --yes did not end with 0"
  for item in "$bin/d3d11.dll" "$docs/MOXI" "$docs/Mods/MOXI Mod"; do
    [ ! -e "$item" ] || fail "$point: $item is left after the uninstallation"
  done
  left="$(find "$game" "$docs" "$release" \( -name '*.~moxi*' -o -name '.*' -o -name '*.partial' \) -print)"
  [ -z "$left" ] || fail "$point: left behind: $left"
  ! journal_there || fail "$point: the journal is left"
  echo "$point: killed, put right, installed and uninstalled cleanly"
done

[ "$killed" -ge 3 ] || fail "only $killed of 4 kills came before the installation ended"
[ "$failures" -eq 0 ]
