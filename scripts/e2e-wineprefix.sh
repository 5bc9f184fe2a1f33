#!/usr/bin/env bash
# Runs the Linux build's end-to-end test against a real Wine prefix:
#
#   scripts/e2e-wineprefix.sh [--fresh] [BUILD_DIR]     (default: build/linux)
#
# The prefix, ${MOXI_E2E_WINEPREFIX:-/var/cache/moxi-installer/e2e-wineprefix},
# is made once (again when the Wine version or the layout below changes, or
# with --fresh): `wineboot -i` (about 15 s, 700 MB), the game's registry
# value through `wine reg add ... /reg:32` (only in the 32-bit view, where
# the game's 32-bit installer may leave it), the game in
# C:\Games\The Sims 4\ and its German documents folder "Die Sims 4" with
# Mods in the prefix user's Documents. wineboot links that Documents folder
# to $HOME, so the prefix gets a home of its own beside it (<prefix>.home)
# and nothing is written into the real one.
#
# Then the test (WinePrefixEndToEnd in installlib_tests) runs through ctest
# with MOXI_E2E_WINEPREFIX naming the prefix; and again with WINEPREFIX
# unset and the prefix as a bottle of Bottles in a home of its own
# (MOXI_E2E_HOME), after a bottle without the game and beside an empty
# ~/.wine, where the program must find it by itself. It runs no Wine
# itself: Wine is only needed here, to make the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=0
if [ "${1:-}" = --fresh ]; then
  fresh=1
  shift
fi
build="${1:-build/linux}"
prefix="${MOXI_E2E_WINEPREFIX:-/var/cache/moxi-installer/e2e-wineprefix}"
case "$prefix" in
  /?*) ;;
  *) echo "e2e-wineprefix.sh: the prefix must be an absolute path: $prefix" >&2; exit 2 ;;
esac
home="$prefix.home"
stamp="$prefix/.moxi-e2e-prefix"
layout="layout 2: Install Dir in the 32-bit view only, Documents with Die Sims 4"

source scripts/lib/detached.sh

# A Wine program for the prefix, detached: a wineserver it leaves behind
# holds no descriptor of ours (the lock's neither).
wine_detached() {
  detached env WINEPREFIX="$prefix" HOME="$home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

# The "Install Dir" lines of one section of the prefix's system.reg, named as
# the file writes it ("[Software\\Maxis\\The Sims 4]").
install_dir_lines() {
  SECTION="$1" awk 'index($0, "[") == 1 { inside = index($0, ENVIRON["SECTION"] " ") == 1 }
    inside && index($0, "\"Install Dir\"=") == 1 { print }' "$prefix/system.reg"
}

make_prefix() {
  echo "e2e-wineprefix.sh: creating Wine prefix $prefix" >&2
  wine_detached wineserver -k || true
  rm -rf -- "$prefix" "$home"
  mkdir -p "$home"
  wine_detached wineboot -i
  wine_detached wine reg add 'HKLM\SOFTWARE\Maxis\The Sims 4' \
    /v "Install Dir" /t REG_SZ /d 'C:\Games\The Sims 4\' /f /reg:32
  # Each Wine session would start winemenubuilder, which writes menus into
  # the home.
  wine_detached wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' \
    /v winemenubuilder /f || true
  # The registry reaches system.reg when the wineserver ends.
  wine_detached wineserver -w

  # The value in the 32-bit view's section, and none in the native one.
  local wow64 native
  wow64="$(install_dir_lines '[Software\\Wow6432Node\\Maxis\\The Sims 4]')"
  native="$(install_dir_lines '[Software\\Maxis\\The Sims 4]')"
  if [ "$wow64" != '"Install Dir"="C:\\Games\\The Sims 4\\"' ] || [ -n "$native" ]; then
    echo "e2e-wineprefix.sh: wine reg add /reg:32 did not write Install Dir into the 32-bit view only" \
      "($prefix/system.reg): 32-bit: ${wow64:-none}; native: ${native:-none}" >&2
    exit 1
  fi

  local game="$prefix/drive_c/Games/The Sims 4"
  mkdir -p "$game/Game/Bin"
  printf 'MZ' >"$game/Game/Bin/TS4_x64.exe"

  # The Documents folder of the prefix's user: the one user besides Public.
  local users=()
  local user
  for user in "$prefix"/drive_c/users/*/; do
    user="$(basename "$user")"
    [ "$user" = Public ] || users+=("$user")
  done
  if [ "${#users[@]}" -ne 1 ]; then
    echo "e2e-wineprefix.sh: expected one user in $prefix/drive_c/users, found: ${users[*]:-none}" >&2
    exit 1
  fi
  mkdir -p "$prefix/drive_c/users/${users[0]}/Documents/Electronic Arts/Die Sims 4/Mods"

  prefix_stamp >"$stamp"
}

prefix_stamp() {
  wine --version 2>/dev/null
  echo "$layout"
}

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock" # parallel runs make the prefix once
flock 9
if [ "$fresh" = 1 ] || [ "$(cat "$stamp" 2>/dev/null)" != "$(prefix_stamp)" ]; then
  make_prefix
fi
exec 9>&-

cmake --build "$build" --target installlib_tests >&2
MOXI_E2E_WINEPREFIX="$prefix" ctest --test-dir "$build" -R '^WinePrefixEndToEnd\.' --no-tests=error --output-on-failure

# The bottle is a link to the prefix: wineboot's prefix stays where it is.
launcher_home="$(mktemp -d)"
trap 'rm -rf -- "$launcher_home"' EXIT
bottles="$launcher_home/.local/share/bottles/bottles"
for empty in "$bottles/Gaming" "$launcher_home/.wine"; do
  mkdir -p "$empty/drive_c" "$empty/dosdevices"
  ln -s ../drive_c "$empty/dosdevices/c:"
done
ln -s "$prefix" "$bottles/The Sims 4"
echo "e2e-wineprefix.sh: again with the prefix as a bottle in $launcher_home, WINEPREFIX unset" >&2
env -u WINEPREFIX MOXI_E2E_HOME="$launcher_home" MOXI_E2E_WINEPREFIX="$bottles/The Sims 4" \
  ctest --test-dir "$build" -R '^WinePrefixEndToEnd\.' --no-tests=error --output-on-failure
